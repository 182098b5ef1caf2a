// A terminal that goes away ends the program, and SIGKILL leaves the shell's open file of the terminal as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "outside_world.h"
#include "processes.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

class terminal_gone : public outside_world, public ::testing::WithParamInterface<named_command> {};

TEST_P(terminal_gone, ends_the_program_within_a_second_and_releases_the_port) {
  auto pane = start_running(GetParam().command);
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  pane->kill_pane();
  EXPECT_TRUE(tmux_session::wait_until([&] { return process_ended(program); }, ENDS_WITHIN));
  expect_port_released();
}

INSTANTIATE_TEST_SUITE_P(pane_killed, terminal_gone,
                         ::testing::Values(named_command{"hang_up_signal_caught", {CHASER_BINARY}},
                                           // Ignored signals stay ignored: only the failed read tells.
                                           named_command{"hang_up_signal_ignored",
                                                         {"sh", "-c", "trap '' HUP; exec \"$0\"", CHASER_BINARY}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The flags of the terminal's open file that the shell shares with the
// program, as /proc tells them.
int shared_file_flags(pid_t shell) {
  std::ifstream info("/proc/" + std::to_string(shell) + "/fdinfo/0");
  for (std::string key; info >> key;) {
    if (key == "flags:") {
      std::string octal;
      info >> octal;
      return std::stoi(octal, nullptr, 8);
    }
  }
  return -1;
}

TEST_F(outside_world, sigkill_leaves_the_shells_open_file_of_the_terminal_as_it_was) {
  auto pane = start_running();
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  const int before = shared_file_flags(std::atoi(pane->display("#{pane_pid}").c_str()));
  ASSERT_GE(before, 0);
  ASSERT_TRUE(signal_process(*pane, program, SIGKILL));
  ASSERT_TRUE(tmux_session::wait_until([&] { return process_ended(program); }));
  EXPECT_EQ(shared_file_flags(std::atoi(pane->display("#{pane_pid}").c_str())), before);
  EXPECT_EQ(before & (O_ASYNC | O_NONBLOCK), 0);
}

}  // namespace
}  // namespace chaser::testing
