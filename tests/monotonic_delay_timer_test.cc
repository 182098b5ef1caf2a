/*
 * Measures real waits on the steady clock: a wait must last at least its counts times the timer's
 * 50 µs unit, and even waits of 0 must let typed keys through.
 */
#include "device/events/monotonic_delay_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

TEST_F(monotonic_delay_timer_test, steps_with_no_wait_still_read_the_keys) {
  monotonic_delay_timer timer(50us, *events_);
  type("+");
  // The terminal hands the byte on a moment later.
  for (int step = 0; step < 100'000 && owner_->typed.empty(); ++step) timer.wait_counts(0);
  // The loop stops at the first byte or after 100,000 steps, so a key that never arrives fails
  // here instead of hanging.
  EXPECT_EQ(owner_->typed, "+");
}

}  // namespace
}  // namespace chaser::testing
