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

}  // namespace
}  // namespace chaser
