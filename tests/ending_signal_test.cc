// An ending signal from outside gives the terminal back and ends the program by that signal, also with output held.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "outside_world.h"
#include "processes.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

class ending_signal : public outside_world, public ::testing::WithParamInterface<int> {};

// The signals of a fault cannot wait for the normal flow: the terminal is
// given back from the handler, and the signal then ends the program as its
// default action does, with no time to release the port.
bool is_fault(int number) {
  return number == SIGSEGV || number == SIGABRT || number == SIGBUS || number == SIGFPE || number == SIGILL ||
         number == SIGTRAP || number == SIGSYS;
}

TEST_P(ending_signal, gives_the_terminal_back_and_ends_with_128_plus_its_number) {
  // No core file is left behind by the test.
  auto pane = start_running({"sh", "-c", "ulimit -c 0; exec \"$0\"", CHASER_BINARY});
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(signal_process(*pane, program, GetParam()));
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 128 + GetParam());
  EXPECT_TRUE(terminal_given_back(*pane));
  EXPECT_TRUE(process_ended(program));
  if (!is_fault(GetParam())) expect_port_released();
}

TEST_P(ending_signal, ends_by_itself_within_a_second_even_when_the_terminal_takes_no_output) {
  const ending_seen seen = end_with_output_held(environment({A_FREE_PORT}), "", {GetParam()});
  ASSERT_TRUE(seen.ended);
  EXPECT_TRUE(WIFSIGNALED(seen.status)) << seen.status;
  EXPECT_EQ(WTERMSIG(seen.status), GetParam());
  EXPECT_TRUE(modes_given_back(seen.modes));
  if (!is_fault(GetParam())) expect_port_released();
}

INSTANTIATE_TEST_SUITE_P(from_outside, ending_signal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGIO,
                                           SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT, SIGRTMIN + 1,
                                           SIGSEGV, SIGABRT, SIGBUS),
                         [](const auto& info) {
                           const char* name = sigabbrev_np(info.param);
                           return name != nullptr ? std::string(name) : "RT" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace chaser::testing
