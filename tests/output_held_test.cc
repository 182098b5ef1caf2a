// With the terminal's output held, every way to end ends at once, and the light goes on meanwhile.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "outside_world.h"
#include "port_log.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// With the terminal's output held, every way to end ends at once: q
// within its moment for the last bytes, and an ending signal that comes
// after q, or after a stop whose give-back waits for the terminal, by that
// signal.
struct held_case {
  const char* name;
  std::string typed;
  std::vector<int> signals;
  int ends_by;  // 0: exit status 0
};

void PrintTo(const held_case& c, std::ostream* out) { *out << c.name; }

class output_held : public outside_world, public ::testing::WithParamInterface<held_case> {};

TEST_P(output_held, every_way_to_end_ends_at_once) {
  const auto& [name, typed, signals, ends_by] = GetParam();
  const ending_seen seen = end_with_output_held(environment({A_FREE_PORT}), typed, signals);
  ASSERT_TRUE(seen.ended);
  if (!typed.empty()) {
    EXPECT_TRUE(modes_given_back(seen.modes_before));  // q was read before any signal
  }
  if (ends_by == 0) {
    EXPECT_TRUE(WIFEXITED(seen.status) && WEXITSTATUS(seen.status) == 0) << seen.status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(seen.status) && WTERMSIG(seen.status) == ends_by) << seen.status;
  }
  EXPECT_TRUE(modes_given_back(seen.modes));
  expect_port_released();
}

INSTANTIATE_TEST_SUITE_P(ends, output_held,
                         ::testing::Values(held_case{"q", "q", {}, 0},
                                           held_case{"q_then_term", "q", {SIGTERM}, SIGTERM},
                                           held_case{"stop_then_term", "", {SIGTSTP, SIGTERM}, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// Output suspended on the pane's terminal (tcflow, as a paused pane or a
// stalled line does) at 100 counts, 5 ms a step: the light goes on as if
// nothing happened, and once output goes on the screen shows the present.
TEST_F(outside_world, the_light_goes_on_while_the_terminal_takes_no_output) {
  auto pane = start_running();
  for (int left = 49; left > 0; left -= 10) {
    pane->send_keys(std::string(std::min(left, 10), '+'));
    ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : " + std::to_string(100 + 100 * std::max(left - 10, 0))));
  }
  const int tty = open(pane->display("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0);
  ASSERT_EQ(tcflow(tty, TCOOFF), 0);
  const auto writes_before = read_log(log_.path()).writes.size();
  std::this_thread::sleep_for(2s);
  pane->send_keys("-");  // read as ever; shown once output goes on
  std::this_thread::sleep_for(1s);
  const auto steps = read_log(log_.path()).writes.size() - writes_before;
  ASSERT_EQ(tcflow(tty, TCOON), 0);
  close(tty);
  // 600 steps in 3 s; a loaded machine may make fewer, a blocked program
  // makes none.
  EXPECT_GT(steps, 300u);
  auto expected = RUNNING_SCREEN;
  expected[6] = "Vitesse : 200";
  EXPECT_TRUE(shows_running_screen(*pane, expected)) << ::testing::PrintToString(pane->screen());
  expect_q_ends_and_gives_the_terminal_back(*pane);
}

}  // namespace
}  // namespace chaser::testing
