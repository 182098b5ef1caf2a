#include "device/monotonic_delay_timer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fake_terminal.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

using monotonic_delay_timer_test = fake_terminal;

TEST_F(monotonic_delay_timer_test, zero_counts_return_at_once_and_counts_last_their_length) {
  monotonic_delay_timer timer(50us, *events_);
  auto start = clock::now();
  timer.wait_counts(0);
  EXPECT_LT(clock::now() - start, 5ms);

  start = clock::now();
  timer.wait_counts(200);  // 10 ms
  EXPECT_GE(clock::now() - start, 10ms);
}

TEST_F(monotonic_delay_timer_test, keys_typed_during_a_wait_are_read_by_it) {
  monotonic_delay_timer timer(50us, *events_);
  type("+");
  timer.wait_counts(0);
  EXPECT_EQ(keys_.poll(), "+");
}

}  // namespace
}  // namespace chaser::testing
