/*
 * Tells whether a process group is orphaned, and reads from /proc the facts that this takes.
 * group_is_orphaned() gets its members as a list and their parents through a lookup, a shape
 * place_in_proc() fits. group_members_in_proc() runs that same parser over the numeric entries and
 * leaves the caller out, so a caller that counts itself must add its own place.
 */
#include "device/events/process_places.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace chaser {
namespace {

// For a member of group 50 in session 10, a parent in group 10 of session 10 can continue it; a
// parent in group 50, or in session 9, cannot.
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
  // The name may itself hold a ')', so the fields are taken after the last one: "7 (a) b) S 1 7 7"
  // gives state S, parent 1, group 7, session 7.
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
    if (end == entry->d_name || *end != '\0' || pid == self) continue;
    const auto place = place_in_proc(static_cast<pid_t>(pid));
    // A process that ended since readdir() listed it has no place and is skipped.
    if (place && place->group == group) members.push_back(*place);
  }
  closedir(processes);
  return members;
}

}  // namespace chaser
