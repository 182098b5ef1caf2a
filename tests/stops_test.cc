// A stopped program, however stopped, goes on in its own modes with its whole screen drawn again.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "outside_world.h"
#include "port_log.h"
#include "processes.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

bool terminal_taken(tmux_session& pane) {
  const auto modes = pane.terminal_modes();
  return modes && !(modes->c_lflag & ECHO) && !(modes->c_lflag & ICANON) && pane.display("#{cursor_flag}") == "0";
}

TEST_F(outside_world, a_stop_then_going_on_redraws_the_whole_screen) {
  auto pane = start_running();
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(
      signal_process(*pane, program, SIGSTOP));  // SIGTSTP changes nothing in this pane's orphaned process group
  ASSERT_TRUE(tmux_session::wait_until([&] { return process_stopped(program); }));
  EXPECT_FALSE(pane->exit_status().has_value());

  // While it is stopped, something else writes on the terminal.
  ASSERT_NO_FATAL_FAILURE(write_over(*pane));
  const auto writes_while_stopped = read_log(log_.path()).writes.size();
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(read_log(log_.path()).writes.size(), writes_while_stopped);  // the light waits too

  ASSERT_TRUE(signal_process(*pane, program, SIGCONT));
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  EXPECT_TRUE(terminal_taken(*pane));
  expect_q_ends_and_gives_the_terminal_back(*pane);
}

// Stops as a shell with job control sees them, then fg: whatever stopped
// the program, it goes on in its own modes, its whole screen drawn again.
struct stop_case {
  const char* name;
  std::vector<int> signals;  // sent one right after the other
  bool stops;
  bool gives_back;                         // the terminal, while stopped
  bool started_in_the_background = false;  // with &, then fg
};

void PrintTo(const stop_case& c, std::ostream* out) { *out << c.name; }

// The program as typed at the shell's prompt: one word, whatever the
// build's path holds (a space, under "a b/").
const std::string TYPED_BINARY = std::string("'") + CHASER_BINARY + "'";

class stopped_in_a_shell : public outside_world, public ::testing::WithParamInterface<stop_case> {};

TEST_P(stopped_in_a_shell, goes_on_in_its_own_modes_after_fg_with_the_whole_screen) {
  const auto& [name, signals, stops, gives_back, started_in_the_background] = GetParam();
  auto pane = start({A_FREE_PORT, "PS1=$ "}, {"bash", "--norc", "--noprofile", "--noediting", "-i"});
  ASSERT_TRUE(tmux_session::wait_until([&] { return !pane->screen().empty() && pane->screen()[0] == "$"; }));
  const pid_t shell = pane->command_pid();
  if (started_in_the_background) {
    pane->send_keys(TYPED_BINARY + " &\r");
    ASSERT_TRUE(tmux_session::wait_until([&] { return first_child(shell) > 0; }));
    std::this_thread::sleep_for(600ms);
    // It runs, and leaves the terminal to the shell.
    EXPECT_FALSE(process_stopped(first_child(shell)));
    EXPECT_TRUE(terminal_given_back(*pane));
    pane->send_keys("fg\r");
  } else {
    pane->send_keys(TYPED_BINARY + "\r");
  }
  ASSERT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  const pid_t program = first_child(shell);
  ASSERT_GT(program, 0);
  for (const int number : signals) ASSERT_TRUE(signal_process(*pane, program, number));
  if (stops) {
    ASSERT_TRUE(tmux_session::wait_until([&] { return process_stopped(program); }));
    if (gives_back) {
      EXPECT_TRUE(tmux_session::wait_until([&] { return terminal_given_back(*pane); }));
    }
    // The shell has its prompt again, with its own modes.
    ASSERT_TRUE(tmux_session::wait_until([&] {
      const auto modes = pane->terminal_modes();
      return modes && (modes->c_lflag & ECHO) && (modes->c_lflag & ICANON);
    }));
    pane->send_keys("fg\r");
  } else {
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(process_stopped(program));
    // On a loaded machine the stop may take effect before the continue is
    // sent: the shell, seeing its job stopped, takes the terminal, and the
    // program goes on in the background until fg, as any job would.
    const auto rows = pane->screen();
    if (std::any_of(rows.begin(), rows.end(),
                    [](const std::string& row) { return row.find("Stopped") != std::string::npos; })) {
      std::printf("the shell saw the program stopped before the continue\n");
      pane->send_keys("fg\r");
    }
  }
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  EXPECT_TRUE(tmux_session::wait_until([&] { return terminal_taken(*pane); }));
  // A key acts at once, without Enter, and is not echoed.
  pane->send_keys("+");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4900"));
  EXPECT_TRUE(shows_running_screen(*pane,
                                   [] {
                                     auto rows = RUNNING_SCREEN;
                                     rows[6] = "Vitesse : 4900";
                                     return rows;
                                   }()))
      << ::testing::PrintToString(pane->screen());
  pane->send_keys("q");
  EXPECT_TRUE(tmux_session::wait_until([&] { return process_ended(program); }));
}

INSTANTIATE_TEST_SUITE_P(job_control, stopped_in_a_shell,
                         ::testing::Values(stop_case{"tstp", {SIGTSTP}, true, true},
                                           stop_case{"ttin", {SIGTTIN}, true, true},
                                           stop_case{"ttou", {SIGTTOU}, true, true},
                                           stop_case{"stop", {SIGSTOP}, true, false},
                                           stop_case{"tstp_then_cont_at_once", {SIGTSTP, SIGCONT}, false, false},
                                           stop_case{"started_in_the_background", {}, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second stop, after the first and fg, gives the terminal back as the
// first did: each is the program's to act on, not the kernel's default.
TEST_F(outside_world, a_second_stop_gives_the_terminal_back_as_the_first_did) {
  // No history saved: the shell writes nothing in HOME.
  auto pane = start({A_FREE_PORT, "PS1=$ ", "HISTFILE="}, {"bash", "--norc", "--noprofile", "--noediting", "-i"});
  ASSERT_TRUE(tmux_session::wait_until([&] { return !pane->screen().empty() && pane->screen()[0] == "$"; }));
  const pid_t shell = pane->command_pid();
  pane->send_keys(TYPED_BINARY + "\r");
  ASSERT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  const pid_t program = first_child(shell);
  ASSERT_GT(program, 0);
  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE(stop);
    ASSERT_TRUE(signal_process(*pane, program, SIGTSTP));
    ASSERT_TRUE(tmux_session::wait_until([&] { return process_stopped(program); }));
    EXPECT_TRUE(tmux_session::wait_until([&] { return terminal_given_back(*pane); }));
    pane->send_keys("fg\r");
    ASSERT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  }
  pane->send_keys("q");
  EXPECT_TRUE(tmux_session::wait_until([&] { return process_ended(program); }));
}

}  // namespace
}  // namespace chaser::testing
