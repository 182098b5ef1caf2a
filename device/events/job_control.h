// The job-control decision: whether a stop sent from outside (SIGTSTP,
// SIGTTIN, SIGTTOU) stops the program, as the kernel decides it for a
// program that leaves the stops at their default action. It stops the
// program until continued, except in an orphaned process group, whose
// stops the kernel drops because no shell's job control could continue it.
// Where processes stand in their sessions is read from /proc.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace chaser {

// Whether the kernel would drop a stop sent to the program now, had the
// program left the stops at their default action: it does so in an orphaned
// process group. False before route_signals() (signals.h): until then the
// stops are left at their default, and the kernel itself decides.
bool stop_would_be_ignored();

// Whether the program's process group is orphaned: no member of it has its
// parent in another process group of the same session, so that no shell's
// job control can continue it. Read from /proc, a few files when the
// program's own parent is such a shell, every process's when it is not;
// false where /proc does not tell.
bool process_group_is_orphaned();

// The fields of /proc/<pid>/stat that tell a process's place.
struct process_place {
  pid_t pid = 0;
  char state = 'R';  // 'Z' once it has ended and waits to be reaped
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
};
using place_lookup = std::function<std::optional<process_place>(pid_t)>;

// Whether group, of session, is orphaned as the kernel decides it: no
// member that is still alive (a member that has ended no longer counts) has
// its parent in another group of the same session. members are the
// processes of group; place_of tells a parent's place. A parent that cannot
// be looked at (none where place_of tells nothing, or one outside the
// program's PID namespace, told as pid 0) is taken as one that can
// continue the group. Looks at nothing but what it is given.
bool group_is_orphaned(pid_t group, pid_t session, std::span<const process_place> members,
                       const place_lookup& place_of);

// The place of pid, from /proc; nothing where /proc does not tell.
std::optional<process_place> place_in_proc(pid_t pid);
// The places of every process in group but the caller, from /proc.
std::vector<process_place> group_members_in_proc(pid_t group);

}  // namespace chaser
