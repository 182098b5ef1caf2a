#include "device/monotonic_delay_timer.h"

#include <gtest/gtest.h>

#include <chrono>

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

TEST(monotonic_delay_timer, waits_in_a_row_keep_their_period_from_the_first_start) {
  monotonic_delay_timer timer(50us);
  const auto start = clock::now();
  for (int i = 0; i < 5; ++i) timer.wait_counts(40);  // 2 ms each
  EXPECT_GE(clock::now() - start, 10ms);
}

}  // namespace
}  // namespace chaser
