#include "device/events/outside_events.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace chaser {
namespace {

using namespace std::chrono_literals;

// Real signals, each case in a child process of its own, which routes its
// signals and returns the status it exits with.
struct child_case {
  const char* name;
  std::function<int()> child;
  // How the child is seen to end: exited with exit_status, or ended by
  // end_signal; stopped_by, when not 0, is the signal it first stops by,
  // after which it is continued.
  int exit_status = 0;
  int end_signal = 0;
  int stopped_by = 0;
};

// The signal numbers waiting in the pipe, in order.
std::string signals_in_pipe() {
  std::string got;
  unsigned char byte = 0;
  while (read(signal_events_fd(), &byte, 1) == 1) got += std::to_string(byte) + " ";
  return got;
}

TEST(outside_events, signals_become_events_in_order_and_end_or_stop_the_program_as_they_would) {
  for (const auto& [name, child, exit_status, end_signal, stopped_by] : std::vector<child_case>{
           {"numbers_in_the_order_they_came",
            [] {
              route_signals();
              for (const int number : {SIGTSTP, SIGCONT, SIGWINCH, SIGUSR1}) raise(number);
              const std::string expected = std::to_string(SIGTSTP) + " " + std::to_string(SIGCONT) + " " +
                                           std::to_string(SIGWINCH) + " " + std::to_string(SIGUSR1) + " ";
              return signals_in_pipe() == expected ? 0 : 1;
            }},
           {"a_continue_while_giving_the_terminal_back_calls_the_stop_off",
            [] {
              route_signals();
              note_signals_read();
              raise(SIGCONT);
              stop_by(SIGTSTP);
              return 0;
            }},
           {"a_stop_stops_until_continued",
            [] {
              setpgid(0, 0);  // a group of its own, whose parent is in the same session
              route_signals();
              note_signals_read();
              stop_by(SIGTSTP);
              return 0;
            },
            0, 0, SIGTSTP},
           {"an_orphaned_group_stops_all_the_same",
            [] {
              setsid();  // alone in its group, whose parent is in another session
              route_signals();
              note_signals_read();
              stop_by(SIGTSTP);
              return 0;
            },
            0, 0, SIGSTOP},
           {"an_ending_signal_ends_by_itself",
            [] {
              route_signals();
              return end_by_signal(SIGTERM);
            },
            0, SIGTERM},
           {"a_signal_ignored_at_start_exits_with_128_plus_its_number",
            [] {
              std::signal(SIGHUP, SIG_IGN);
              route_signals();
              return end_by_signal(SIGHUP);
            },
            128 + SIGHUP},
           {"an_ending_signal_cuts_the_output_off",
            [] {
              int output[2];
              if (pipe(output) != 0) return 2;
              route_signals();
              cut_output_on_end(output[1]);
              raise(SIGTERM);
              if (write(output[1], "x", 1) != 1) return 3;  // written nowhere
              close(output[1]);
              char byte;
              return read(output[0], &byte, 1) == 0 ? 0 : 1;
            }},
           {"an_interrupt_sent_is_an_event",
            [] {
              route_signals();
              raise(SIGINT);
              return signals_in_pipe() == std::to_string(SIGINT) + " " ? 0 : 1;
            }},
       }) {
    SCOPED_TRACE(name);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(child());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    if (stopped_by != 0) {
      ASSERT_TRUE(WIFSTOPPED(status)) << status;
      EXPECT_EQ(WSTOPSIG(status), stopped_by);
      kill(pid, SIGCONT);
      ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    } else if (WIFSTOPPED(status)) {
      ADD_FAILURE() << "stopped by " << WSTOPSIG(status);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      continue;
    }
    if (end_signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == end_signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exit_status) << status;
    }
  }
}

}  // namespace
}  // namespace chaser
