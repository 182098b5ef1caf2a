#include "device/monotonic_delay_timer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "device/outside_events.h"

namespace chaser {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

TEST(monotonic_delay_timer, zero_counts_return_at_once_and_counts_last_at_least_their_length) {
  monotonic_delay_timer timer(50us);
  auto start = clock::now();
  timer.wait_counts(0);
  EXPECT_LT(clock::now() - start, 5ms);

  start = clock::now();
  timer.wait_counts(200);  // 10 ms
  EXPECT_GE(clock::now() - start, 10ms);
}

TEST(monotonic_delay_timer, a_long_wait_ends_soon_after_the_terminal_hangs_up) {
  int terminal[2];
  ASSERT_EQ(pipe(terminal), 0);
  watch_terminal(terminal[0]);
  monotonic_delay_timer timer(50us);
  std::thread hang_up([&] {
    std::this_thread::sleep_for(50ms);
    close(terminal[1]);
  });
  const auto start = clock::now();
  EXPECT_THROW(timer.wait_counts(200'000), ended_from_outside);  // 10 s
  EXPECT_LT(clock::now() - start, monotonic_delay_timer::WATCH_INTERVAL + 200ms);
  hang_up.join();
  watch_terminal(-1);
  close(terminal[0]);
}

}  // namespace
}  // namespace chaser
