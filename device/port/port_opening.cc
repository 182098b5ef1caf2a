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
#include "device/port/port_failure.h"
#include "device/port/ppdev_port.h"

namespace chaser {
namespace {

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

}  // namespace

port_opening open_parallel_port(std::uint16_t base_address, std::chrono::milliseconds claim_limit) {
  port_failure failure;
  const auto listed = find_kernel_port(base_address);
  if (!listed) return {nullptr, describe_port_failure(failure)};
  failure.device_node = ppdev_node(listed->number);
  failure.held = listed->held;
  const auto major = ppdev_major();
  failure.ppdev_loaded = major.has_value();

  // Nothing is asked of a port that another ppdev program has registered,
  // held or not, nor of one the kernel has given to another: a claim that
  // waits keeps ppdev's one lock for every ppdev file of the machine, and
  // a wait cut by a signal can hang this kernel.
  if (listed->ppdev_user || failure.held) {
    failure.step = listed->ppdev_user ? port_step::ppdev_user : port_step::held;
    return {nullptr, describe_port_failure(failure)};
  }

  if (major) {
    // Alone where nothing else is registered; beside the kernel's drivers
    // (lp), shared and bounded.
    const auto mode = listed->registered ? ppdev_port::claim_mode::shared : ppdev_port::claim_mode::alone;
    auto opened =
        ppdev_port::open(failure.device_node, makedev(*major, listed->number), base_address, mode, claim_limit);
    failure.system_error = opened.system_error;
    switch (opened.result) {
      case ppdev_port::outcome::claimed:
        return {std::move(opened.port), {}};
      case ppdev_port::outcome::leads_elsewhere:
        failure.step = port_step::checking_node;
        return {nullptr, describe_port_failure(failure)};
      case ppdev_port::outcome::not_claimed:
        failure.step = port_step::claiming;
        return {nullptr, describe_port_failure(failure)};
      case ppdev_port::outcome::not_opened:
        // Only a missing node leaves a way to the port: direct I/O.
        if (failure.system_error == ENOENT) break;
        failure.step = port_step::opening_node;
        if (failure.system_error == EACCES || failure.system_error == EPERM) {
          failure.rights = rights_of(failure.device_node);
        }
        return {nullptr, describe_port_failure(failure)};
    }
  }

  // No ppdev node: the data register itself, which only root may reach,
  // and which yields to whoever the kernel gives the port to later.
  failure.step = port_step::direct_io;
  auto direct = direct_io_port::open(base_address, listed->holder_file);
  if (direct.port) return {std::move(direct.port), {}};
  failure.system_error = direct.system_error;
  return {nullptr, describe_port_failure(failure)};
}

}  // namespace chaser
