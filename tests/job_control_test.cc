#include "device/events/job_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace chaser {
namespace {

// A session 100 of processes: the shell 10 in group 10, and the job's group
// 20; 1 is the init, outside the session.
const std::map<pid_t, process_place> PROCESSES = {
    {1, {1, 'S', 0, 1, 1}},
    {10, {10, 'S', 1, 10, 100}},
    {11, {11, 'S', 1, 11, 200}},  // in another session
    {20, {20, 'S', 1, 20, 100}},  // the job's first process
};

std::optional<process_place> place_of(pid_t pid) {
  const auto found = PROCESSES.find(pid);
  if (found == PROCESSES.end()) return std::nullopt;
  return found->second;
}

struct orphan_case {
  const char* name;
  std::vector<process_place> members;
  bool orphaned;
};

TEST(group_is_orphaned, as_the_kernel_decides_it) {
  for (const auto& [name, members, orphaned] : std::vector<orphan_case>{
           {"a_member_under_the_shell", {{20, 'S', 10, 20, 100}}, false},
           {"every_member_under_the_init", {{20, 'S', 1, 20, 100}, {21, 'S', 1, 20, 100}}, true},
           {"one_member_under_the_shell_is_enough", {{20, 'S', 1, 20, 100}, {21, 'R', 10, 20, 100}}, false},
           {"a_parent_in_the_same_group_cannot_continue_it", {{21, 'S', 20, 20, 100}, {20, 'S', 1, 20, 100}}, true},
           {"a_parent_in_another_session_cannot", {{20, 'S', 11, 20, 100}}, true},
           {"a_member_that_has_ended_no_longer_counts", {{20, 'S', 1, 20, 100}, {21, 'Z', 10, 20, 100}}, true},
           {"a_parent_outside_the_namespace_is_taken_as_one_that_can", {{20, 'S', 0, 20, 100}}, false},
           {"a_parent_that_cannot_be_looked_at_is_taken_as_one_that_can", {{20, 'S', 99, 20, 100}}, false},
           {"processes_of_other_groups_do_not_count", {{30, 'S', 10, 30, 100}}, true},
       }) {
    EXPECT_EQ(group_is_orphaned(20, 100, members, place_of), orphaned) << name;
  }
}

// A process's name is any 15 bytes, parentheses and spaces among them: its
// place is read after the name's last parenthesis.
TEST(place_in_proc, reads_the_fields_after_a_name_that_holds_parentheses) {
  for (const char* name : {"a) Z 1 1 1", "((x)", "plain"}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setpgid(0, 0);
      prctl(PR_SET_NAME, name, 0, 0, 0);
      close(ready[0]);
      close(ready[1]);  // named: the parent reads it now
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte;
    [[maybe_unused]] const ssize_t none = read(ready[0], &byte, 1);
    close(ready[0]);
    const auto place = place_in_proc(child);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(place.has_value()) << name;
    EXPECT_EQ(place->pid, child) << name;
    EXPECT_NE(place->state, 'Z') << name;
    EXPECT_EQ(place->parent, getpid()) << name;
    EXPECT_EQ(place->group, child) << name;
    EXPECT_EQ(place->session, getsid(0)) << name;
  }
}

// Runs body in a child process, continued whenever it stops; returns its
// exit status, or -1.
int in_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(body());
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WUNTRACED) != pid) return -1;
    if (!WIFSTOPPED(status)) break;
    kill(pid, SIGCONT);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

volatile std::sig_atomic_t continued = 0;

// 1 when process_group_is_orphaned() holds, plus 2 when the kernel drops a
// stop sent to the process at its default action: 0 or 3 when both agree.
int orphanhood_told_and_seen() {
  const int told = process_group_is_orphaned() ? 1 : 0;
  continued = 0;
  std::signal(SIGCONT, [](int) { continued = 1; });
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  return told + (continued != 0 ? 0 : 2);
}

struct group_case {
  const char* name;
  std::function<int()> run;
  bool orphaned;
};

TEST(process_group_is_orphaned, tells_what_the_kernel_does_with_a_stop) {
  for (const auto& [name, run, orphaned] : std::vector<group_case>{
           {"a_group_of_its_own_under_its_parent",
            [] {
              setpgid(0, 0);
              return orphanhood_told_and_seen();
            },
            false},
           {"alone_in_a_session_of_its_own",
            [] {
              setsid();
              return orphanhood_told_and_seen();
            },
            true},
           // As sh -c 'chaser; sleep 30' in a terminal window of its own.
           {"under_the_leader_of_its_session",
            [] {
              setsid();
              return in_child(orphanhood_told_and_seen);
            },
            true},
           // Not its own parent, but another member's can continue the group.
           {"beside_a_member_whose_parent_is_in_another_group",
            [] {
              setsid();
              return in_child([] {
                setpgid(0, 0);
                return in_child(orphanhood_told_and_seen);
              });
            },
            false},
       }) {
    EXPECT_EQ(in_child(run), orphaned ? 3 : 0) << name;
  }
}

}  // namespace
}  // namespace chaser
