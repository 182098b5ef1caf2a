#include "device/port/port_opening.h"

#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "device/port/direct_io_port.h"
#include "device/port/kernel_port_watch.h"
#include "device/port/ppdev_port.h"

namespace chaser {
namespace {

// Whether the process has group: as its effective group (a set-group-ID
// copy's), or among its supplementary groups.
bool has_group(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

// What the node (the file a link leads to) allows, and whether the
// process is in its group; the names of its owner and group are those of
// named when the IDs and mode are named's, else looked up, and named
// keeps them.
node_rights rights_of(const std::string& node, node_rights& named) {
  node_rights rights;
  struct stat file {};
  if (::stat(node.c_str(), &file) != 0) return rights;
  rights.known = true;
  rights.owner_id = file.st_uid;
  rights.group_id = file.st_gid;
  rights.mode = file.st_mode & 07777;
  if (named.known && named.owner_id == rights.owner_id && named.group_id == rights.group_id &&
      named.mode == rights.mode) {
    rights.owner = named.owner;
    rights.group = named.group;
  } else {
    if (const passwd* owner = getpwuid(file.st_uid)) rights.owner = owner->pw_name;
    if (const group* group = getgrgid(file.st_gid)) rights.group = group->gr_name;
    named = rights;
  }
  rights.user_in_group = has_group(file.st_gid);
  return rights;
}

port_opening failed(port_failure failure) { return {nullptr, std::move(failure)}; }

// What the watch of a node looks for: another program's open or close of
// it, and the node gone.
constexpr std::uint32_t NODE_EVENTS = IN_OPEN | IN_CLOSE | IN_DELETE_SELF | IN_MOVE_SELF;

// Whether the inotify file events has any event to read; reads them all.
bool drained(int events) {
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  while (::read(events, buffer, sizeof buffer) > 0) any = true;
  return any;
}

}  // namespace

port_opener::~port_opener() { stop_watching(); }

void port_opener::stop_watching() {
  if (events_ >= 0) ::close(events_);
  if (node_ >= 0) ::close(node_);
  events_ = node_ = -1;
  lock_ = copy_lock();
}

port_opening port_opener::finish(port_opening result) {
  if (result.port) return result;
  if (open_no_more_ && result.failure.step != port_step::watching) {
    stop_watching();
    result.failure.final = true;
    answered_ = true;
  }
  last_ = result.failure;
  return result;
}

void port_opener::open_no_more(port_opening& first) {
  open_no_more_ = true;
  if (!first.port) first = finish(std::move(first));
}

port_opening port_opener::look() {
  if (answered_) return failed(last_);
  if (open_no_more_ && node_ < 0) {
    // Only direct I/O that gave its port up for ppdev's comes back to look
    // once it had a port: ppdev's port is kept for the whole run.
    if (had_port_) {
      last_ = port_failure{};
      last_.step = port_step::registered;
      last_.registered = port_obstacle::ppdev_ready;
    }
    return finish(failed(last_));
  }
  const auto now = std::chrono::steady_clock::now();
  port_failure failure;

  // One copy on the port: the lock first, held while the node is watched,
  // so that a second copy neither opens the node nor claims the port.
  copy_lock lock = std::move(lock_);
  if (!lock.held()) {
    auto taken = copy_lock::take(base_address_);
    if (!taken.lock.held()) {
      stop_watching();
      failure.step = port_step::another_copy;
      failure.system_error = taken.system_error;
      return finish(failed(failure));
    }
    lock = std::move(taken.lock);
  }

  const auto listed = find_kernel_port(base_address_);
  if (!listed) {
    stop_watching();
    return finish(failed(failure));
  }
  failure.device_node = ppdev_node(listed->number);
  const auto major = ppdev_major();
  failure.ppdev_loaded = major.has_value();
  if (node_ >= 0 && (!major || listed->number != number_)) stop_watching();

  // Alone or not at all: nothing is asked of a port on which any device is
  // registered. Beside another program's file a claim would wait holding
  // ppdev's one lock for every ppdev file of the machine, and a wait cut
  // by a signal can hang this kernel; beside lp, a print job would wait
  // for the program, or the program for it; a refused PPEXCL costs a line
  // in the kernel's log.
  if (listed->registered != port_obstacle::none) {
    quiet_since_ = now;
    if (node_ >= 0) lock_ = std::move(lock);
    failure.step = port_step::registered;
    failure.registered = listed->registered;
    return finish(failed(failure));
  }

  if (major && node_ < 0) {
    auto node = ppdev_port::open(failure.device_node, makedev(*major, listed->number));
    failure.system_error = node.system_error;
    if (node.result == ppdev_port::outcome::leads_elsewhere) {
      failure.step = port_step::checking_node;
      return finish(failed(failure));
    }
    // Only a missing node leaves a way to the port: direct I/O.
    const bool node_missing = node.fd < 0 && failure.system_error == ENOENT;
    if (node.fd < 0 && !node_missing) {
      failure.step = port_step::opening_node;
      if (failure.system_error == EACCES || failure.system_error == EPERM) {
        failure.rights = rights_of(failure.device_node, named_);
      }
      return finish(failed(failure));
    }
    if (node.fd >= 0) {
      // The watch starts after the program's own open: what it sees is
      // another program's.
      events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (events_ < 0 || inotify_add_watch(events_, failure.device_node.c_str(), NODE_EVENTS) < 0) {
        failure.system_error = errno;
        ::close(node.fd);
        stop_watching();
        failure.step = port_step::watching_node;
        return finish(failed(failure));
      }
      node_ = node.fd;
      number_ = listed->number;
      quiet_since_ = now;
      lock_ = std::move(lock);
      failure.step = port_step::watching;
      return finish(failed(failure));
    }
  }

  if (node_ >= 0) {
    // First come, first served: a program that opens its port for each use
    // is registered only while it uses it, but its opens and closes show.
    if (drained(events_)) {
      quiet_since_ = now;
      lock_ = std::move(lock);
      failure.step = port_step::registered;
      failure.registered = port_obstacle::ppdev_program;
      return finish(failed(failure));
    }
    if (now - quiet_since_ < FIRST_COME_TIME) {
      lock_ = std::move(lock);
      failure.step = port_step::watching;
      return finish(failed(failure));
    }
    const int fd = node_;
    node_ = -1;
    stop_watching();
    auto claimed = ppdev_port::claim(fd, base_address_, std::move(lock));
    if (claimed.port) {
      had_port_ = true;
      return {std::move(claimed.port), {}};
    }
    failure.step = port_step::claiming;
    failure.system_error = claimed.system_error;
    return finish(failed(failure));
  }

  // No ppdev node: the registers themselves, which only root may reach,
  // and which are left alone whenever a device registers on the port.
  failure.step = port_step::direct_io;
  auto direct = direct_io_port::open(base_address_, *listed, std::move(lock));
  if (direct.port) {
    had_port_ = true;
    return {std::move(direct.port), {}};
  }
  failure.system_error = direct.system_error;
  return finish(failed(failure));
}

}  // namespace chaser
