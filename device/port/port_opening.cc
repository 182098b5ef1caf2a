#include "device/port/port_opening.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "device/port/direct_io_port.h"
#include "device/port/kernel_port_list.h"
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
// process is in its group.
node_rights rights_of(const std::string& node) {
  node_rights rights;
  struct stat file {};
  if (::stat(node.c_str(), &file) != 0) return rights;
  rights.known = true;
  rights.owner_id = file.st_uid;
  rights.group_id = file.st_gid;
  rights.mode = file.st_mode & 07777;
  if (const passwd* owner = getpwuid(file.st_uid)) rights.owner = owner->pw_name;
  if (const group* group = getgrgid(file.st_gid)) rights.group = group->gr_name;
  rights.user_in_group = has_group(file.st_gid);
  return rights;
}

port_opening failed(port_failure failure) { return {nullptr, std::move(failure)}; }

}  // namespace

port_opening open_parallel_port(std::uint16_t base_address) {
  port_failure failure;
  const auto listed = find_kernel_port(base_address);
  if (!listed) return failed(failure);
  failure.device_node = ppdev_node(listed->number);
  const auto major = ppdev_major();
  failure.ppdev_loaded = major.has_value();

  // Alone or not at all: nothing is asked of a port on which any device is
  // registered. Beside another program's file a claim would wait holding
  // ppdev's one lock for every ppdev file of the machine, and a wait cut
  // by a signal can hang this kernel; beside lp, a print job would wait
  // for the program, or the program for it; a refused PPEXCL costs a line
  // in the kernel's log.
  if (listed->registered != port_obstacle::none) {
    failure.step = port_step::registered;
    failure.registered = listed->registered;
    return failed(failure);
  }

  if (major) {
    auto opened = ppdev_port::open(failure.device_node, makedev(*major, listed->number), base_address);
    failure.system_error = opened.system_error;
    switch (opened.result) {
      case ppdev_port::outcome::claimed:
        return {std::move(opened.port), {}};
      case ppdev_port::outcome::leads_elsewhere:
        failure.step = port_step::checking_node;
        return failed(failure);
      case ppdev_port::outcome::not_claimed:
        failure.step = port_step::claiming;
        return failed(failure);
      case ppdev_port::outcome::not_opened:
        // Only a missing node leaves a way to the port: direct I/O.
        if (failure.system_error == ENOENT) break;
        failure.step = port_step::opening_node;
        if (failure.system_error == EACCES || failure.system_error == EPERM) {
          failure.rights = rights_of(failure.device_node);
        }
        return failed(failure);
    }
  }

  // No ppdev node: the registers themselves, which only root may reach,
  // and which are left alone whenever a device registers on the port.
  failure.step = port_step::direct_io;
  auto direct = direct_io_port::open(base_address, *listed);
  if (direct.port) return {std::move(direct.port), {}};
  failure.system_error = direct.system_error;
  return failed(failure);
}

}  // namespace chaser
