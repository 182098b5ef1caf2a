#include "device/events/job_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "device/events/signal_routing.h"

namespace chaser {
namespace {

// The fields of /proc/<pid>/stat that tell a process's place in its
// session.
struct process_place {
  char state;
  pid_t parent;
  pid_t group;
  pid_t session;
};

std::optional<process_place> place_of(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The name in parentheses is at most 64 bytes; the fields looked at
  // follow it.
  char text[256];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  const char* name_end = nullptr;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ')') name_end = c;
  }
  process_place place{};
  int parent = 0, group = 0, session = 0;
  if (name_end == nullptr || std::sscanf(name_end + 1, " %c %d %d %d", &place.state, &parent, &group, &session) != 4) {
    return std::nullopt;
  }
  place.parent = parent;
  place.group = group;
  place.session = session;
  return place;
}

// Whether the process parent, the parent of a member of group, is in
// another group of session: such a parent, a shell as a rule, can continue
// the group. A parent that cannot be looked at (one outside the program's
// PID namespace is told as 0) is taken as one that can.
bool can_continue(pid_t parent, pid_t group, pid_t session) {
  if (parent == 0) return true;
  const auto place = place_of(parent);
  if (!place) return true;
  return place->group != group && place->session == session;
}

}  // namespace

bool process_group_is_orphaned() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  const pid_t self = getpid();
  if (session < 0 || can_continue(getppid(), group, session)) return false;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return false;
  bool orphaned = true;
  while (const dirent* entry = readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == self) continue;
    const auto place = place_of(static_cast<pid_t>(pid));
    // A member that has ended no longer counts, as for the kernel.
    if (!place || place->group != group || place->state == 'Z') continue;
    if (can_continue(place->parent, group, session)) {
      orphaned = false;
      break;
    }
  }
  closedir(processes);
  return orphaned;
}

bool stop_would_be_ignored() { return signals_routed() && process_group_is_orphaned(); }

void stop_by(int number) {
  // Giving the terminal back takes a moment, in which a continue may come.
  if (continued_since_read()) return;
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  struct sigaction routed {};
  sigaction(number, &stop_default, &routed);
  // The program stops before raise() returns, and goes on once continued;
  // where the kernel drops the stop, raise() returns at once.
  raise(number);
  sigaction(number, &routed, nullptr);
}

}  // namespace chaser
