/*
 * Decides whether a stop would be dropped by looking for one living group member whose parent
 * could continue the group. The rule works only on the records and the lookup handed to it; the
 * readers of /proc supply both. Nothing is kept between calls, so each answer is a fresh snapshot
 * that processes starting or ending meanwhile can outdate.
 */
#include "device/events/job_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "device/events/signals.h"

namespace chaser {
namespace {

bool can_continue(pid_t parent, pid_t group, pid_t session, const place_lookup& place_of) {
  if (parent == 0) return true;
  const auto place = place_of(parent);
  if (!place) return true;
  return place->group != group && place->session == session;
}

}  // namespace

bool group_is_orphaned(pid_t group, pid_t session, std::span<const process_place> members,
                       const place_lookup& place_of) {
  for (const process_place& member : members) {
    if (member.group != group || member.state == 'Z') continue;
    if (can_continue(member.parent, group, session, place_of)) return false;
  }
  // An empty list also ends here, as orphaned.
  return true;
}

std::optional<process_place> place_in_proc(pid_t pid) {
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
  // The name may itself hold spaces and parentheses, so the last ')' is the one that counts: "12
  // (a) b) S 7 9 5" gives state S, parent 7, group 9, session 5.
  const char* name_end = nullptr;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ')') name_end = c;
  }
  process_place place{};
  int parent = 0, group = 0, session = 0;
  if (name_end == nullptr || std::sscanf(name_end + 1, " %c %d %d %d", &place.state, &parent, &group, &session) != 4) {
    return std::nullopt;
  }
  place.pid = pid;
  place.parent = parent;
  place.group = group;
  place.session = session;
  return place;
}

std::vector<process_place> group_members_in_proc(pid_t group) {
  std::vector<process_place> members;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return members;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips names that are not wholly digits, such as "self", and the caller, which
    // process_group_is_orphaned() has judged already.
    if (end == entry->d_name || *end != '\0' || pid == self) continue;
    const auto place = place_in_proc(static_cast<pid_t>(pid));
    // A process that ended since readdir() named it has no place and is passed over.
    if (place && place->group == group) members.push_back(*place);
  }
  closedir(processes);
  return members;
}

bool process_group_is_orphaned() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  if (session < 0) return false;
  // The program's own parent, a shell as a rule, is looked at first: every
  // process of the machine is read only when it cannot continue the group.
  const process_place self{getpid(), 'R', getppid(), group, session};
  if (!group_is_orphaned(group, session, std::span(&self, 1), place_in_proc)) return false;
  // Without this, an unreadable /proc would leave the list empty, and the group would count as
  // orphaned.
  if (access("/proc/self/stat", R_OK) != 0) return false;  // /proc does not tell
  const std::vector<process_place> others = group_members_in_proc(group);
  return group_is_orphaned(group, session, others, place_in_proc);
}

bool stop_would_be_ignored() { return signals_routed() && process_group_is_orphaned(); }

}  // namespace chaser
