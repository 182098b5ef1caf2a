// The real binary stopped for less than two seconds, then continued: the
// value it showed when stopped gives way at once, and each value after is
// held its whole delay; the light never runs through the values it missed.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "port_log.h"
#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The light holds each value 250 ms at the program's default delay.
constexpr std::chrono::nanoseconds DEFAULT_STEP = 250ms;

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class values_after_a_short_stop : public real_binary {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux
};

TEST_F(values_after_a_short_stop, each_value_is_held_its_whole_delay) {
  pty_run program({CHASER_BINARY}, environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}));
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.read_until("Dorvenlac", 5s)) << ::testing::PrintToString(program.output());
  ASSERT_EQ(kill(program.pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(1200ms);
  const std::int64_t continued = monotonic_ns();
  ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
  // Five steps and more after the continue.
  std::this_thread::sleep_for(6 * DEFAULT_STEP);
  std::vector<std::int64_t> after;
  for (const std::int64_t time : read_log(log_.path()).times) {
    if (time > continued) after.push_back(time);
  }
  ASSERT_GE(after.size(), 4u) << "the light did not go on";
  // Each value held at least half its delay: a value run through at once
  // is held next to nothing.
  for (std::size_t k = 1; k < after.size(); ++k) {
    EXPECT_GE(after[k] - after[k - 1], DEFAULT_STEP.count() / 2) << "value " << k << " after the continue";
  }
  program.type("q");
  EXPECT_TRUE(program.wait_for_end(ENDS_WITHIN + 4s).has_value());
}

}  // namespace
}  // namespace chaser::testing
