#include "device/events/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "device/events/job_control.h"

namespace chaser {
namespace {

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

std::string numbers(std::initializer_list<int> signals) {
  std::string text;
  for (const int number : signals) text += std::to_string(number) + " ";
  return text;
}

// Whether a batch of one stop asks the program to stop.
bool a_stop_is_asked() {
  const unsigned char stop = SIGTSTP;
  return batch_request(std::span<const unsigned char>(&stop, 1)).stop_signal == SIGTSTP;
}

TEST(signals, signals_become_events_in_order_and_end_or_stop_the_program_as_they_would) {
  for (const auto& [name, child, exit_status, end_signal, stopped_by] : std::vector<child_case>{
           {"numbers_in_the_order_they_came",
            [] {
              route_signals();
              for (const int number : {SIGTSTP, SIGCONT, SIGWINCH, SIGUSR1}) raise(number);
              return signals_in_pipe() == numbers({SIGTSTP, SIGCONT, SIGWINCH, SIGUSR1}) ? 0 : 1;
            }},
           {"signals_ignored_at_start_stay_ignored_but_a_continue",
            [] {
              for (const int number : {SIGINT, SIGHUP, SIGUSR1, SIGCONT}) std::signal(number, SIG_IGN);
              route_signals();
              for (const int number : {SIGINT, SIGHUP, SIGUSR1, SIGCONT, SIGTERM}) raise(number);
              return signals_in_pipe() == numbers({SIGCONT, SIGTERM}) ? 0 : 1;
            }},
           {"a_continue_while_giving_the_terminal_back_calls_the_stop_off",
            [] {
              setpgid(0, 0);  // where the kernel would not drop the stop
              route_signals();
              read_signal_batch(signal_events_fd());
              raise(SIGCONT);
              stop_process(SIGTSTP);
              return 0;
            }},
           {"a_stop_stops_until_continued",
            [] {
              setpgid(0, 0);  // a group of its own, whose parent is in the same session
              route_signals();
              read_signal_batch(signal_events_fd());
              if (stop_would_be_ignored() || !a_stop_is_asked()) return 1;
              stop_process(SIGTSTP);
              return 0;
            },
            0, 0, SIGTSTP},
           {"after_a_stop_the_next_one_is_an_event_again",
            [] {
              setpgid(0, 0);
              route_signals();
              read_signal_batch(signal_events_fd());
              stop_process(SIGTSTP);
              signals_in_pipe();  // the continue
              raise(SIGTSTP);
              return signals_in_pipe() == numbers({SIGTSTP}) ? 0 : 1;
            },
            0, 0, SIGTSTP},
           {"in_an_orphaned_group_a_stop_changes_nothing",
            [] {
              setsid();  // alone in its group, whose parent is in another session
              // Before the stops are routed, the kernel drops them itself.
              if (stop_would_be_ignored()) return 1;
              route_signals();
              read_signal_batch(signal_events_fd());
              if (!stop_would_be_ignored()) return 2;
              stop_process(SIGTTOU);  // were it asked all the same, the kernel drops it
              return 0;
            }},
           {"an_ending_signal_ends_by_itself",
            [] {
              route_signals();
              return end_by_signal(SIGTERM);
            },
            0, SIGTERM},
           {"an_ending_signal_blocked_when_it_came_ends_all_the_same",
            [] {
              route_signals();
              sigset_t blocked{};
              sigemptyset(&blocked);
              sigaddset(&blocked, SIGTERM);
              sigprocmask(SIG_BLOCK, &blocked, nullptr);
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
           {"an_interrupt_sent_is_an_event",
            [] {
              route_signals();
              raise(SIGINT);
              return signals_in_pipe() == numbers({SIGINT}) ? 0 : 1;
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
    }
    if (WIFSTOPPED(status)) {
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
