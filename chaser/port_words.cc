#include "chaser/port_words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/cp437.h"

namespace chaser {
namespace {

// Each reason says what is wrong and, in brackets, the command that
// mends it where there is one.
constexpr auto NO_PORT = to_cp437("inconnu du noyau (sudo modprobe parport_pc)");
constexpr auto NO_PPDEV = to_cp437("ppdev non chargé (sudo modprobe ppdev)");
constexpr auto NO_NODE = to_cp437(" absent (sudo udevadm trigger)");
constexpr auto ACCESS_DENIED = to_cp437("accès refusé à ");
constexpr auto LP_GROUP = to_cp437(" (groupe lp)");
constexpr auto DENIED_BY_NODE = to_cp437("accès refusé (");
constexpr auto BUSY = to_cp437("occupé par un autre programme");
constexpr auto PPDEV_USER = to_cp437("utilisé par un autre programme ppdev");
constexpr auto PRINTER_DRIVER = to_cp437("pilote d'imprimante chargé (sudo rmmod lp)");
constexpr auto LEADS_ELSEWHERE = to_cp437(" désigne un autre port");
constexpr auto SYSTEM_ERROR = to_cp437("erreur système nº ");

// Without a node to open, what the user must mend for ppdev to reach the
// port: the module, or the node udev should have made.
std::string missing_way(const port_failure& failure) {
  if (!failure.ppdev_loaded) return std::string(NO_PPDEV);
  return failure.device_node + std::string(NO_NODE);
}

// The error's number and name, as errno(3) lists them: the row is
// code page 437 whatever the locale, so not the C library's words.
std::string system_error(int number) {
  std::string reason = std::string(SYSTEM_ERROR) + std::to_string(number);
  if (const char* name = strerrorname_np(number)) reason += std::string(" (") + name + ")";
  return reason;
}

// The node's owner, group and mode, as a user mends them with chown and
// chmod: "root:root 0600", with the IDs where the names are unknown or too
// long for the row.
std::string what_the_node_allows(const node_rights& rights, std::size_t room) {
  char mode[8];
  std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(rights.mode & 07777));
  std::string named = rights.owner + ":" + rights.group + mode;
  if (!rights.owner.empty() && !rights.group.empty() && named.size() <= room) return named;
  return std::to_string(rights.owner_id) + ":" + std::to_string(rights.group_id) + mode;
}

// A refused node: the group lp is named where joining it is the cure;
// otherwise what the node allows.
std::string refused(const port_failure& failure) {
  const node_rights& rights = failure.rights;
  if (!rights.known) return std::string(ACCESS_DENIED) + failure.device_node;
  if (rights.group == "lp" && !rights.user_in_group) {
    return std::string(ACCESS_DENIED) + failure.device_node + std::string(LP_GROUP);
  }
  const std::string start = std::string(DENIED_BY_NODE) + failure.device_node + " ";
  const std::size_t room = REASON_COLUMNS > start.size() + 1 ? REASON_COLUMNS - start.size() - 1 : 0;
  return start + what_the_node_allows(rights, room) + ")";
}

std::string reason_of(const port_failure& failure) {
  switch (failure.step) {
    case port_step::listing:
      return std::string(NO_PORT);
    case port_step::registered:
      return obstacle_reason(failure.registered);
    case port_step::opening_node:
      if (failure.system_error == ENOENT) return missing_way(failure);
      if (failure.system_error == EACCES || failure.system_error == EPERM) return refused(failure);
      if (failure.system_error == EBUSY) return std::string(BUSY);
      return system_error(failure.system_error);
    case port_step::checking_node:
      return failure.device_node + std::string(LEADS_ELSEWHERE);
    case port_step::claiming:
      // ENXIO: the kernel refused to register the program's file alone, at
      // once: a device came between the look at the list and the claim.
      if (failure.system_error == EBUSY || failure.system_error == ENXIO) return std::string(BUSY);
      return system_error(failure.system_error);
    case port_step::direct_io:
      return missing_way(failure);
  }
  return system_error(failure.system_error);
}

}  // namespace

std::string describe_port_failure(const port_failure& failure) {
  std::string reason = reason_of(failure);
  if (reason.size() > REASON_COLUMNS) reason.resize(REASON_COLUMNS);  // only an absurd node or ID is this long
  return reason;
}

std::string obstacle_reason(port_obstacle obstacle) {
  switch (obstacle) {
    case port_obstacle::none:
      return {};
    case port_obstacle::unlisted:
      return std::string(NO_PORT);
    case port_obstacle::printer_driver:
      return std::string(PRINTER_DRIVER);
    case port_obstacle::ppdev_program:
      return std::string(PPDEV_USER);
    case port_obstacle::other_device:
      return std::string(BUSY);
  }
  return std::string(BUSY);
}

}  // namespace chaser
