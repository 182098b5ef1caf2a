#include "device/port/port_failure.h"

#include <cerrno>

#include "device/terminal/cp437.h"

namespace chaser {
namespace {
constexpr auto NO_PORT = to_cp437("aucun port à cette adresse");
constexpr auto NO_PPDEV = to_cp437("module ppdev absent");
constexpr auto NO_NODE = to_cp437(" absent (udev ?)");
constexpr auto ACCESS_DENIED = to_cp437("accès refusé à ");
constexpr auto LP_GROUP = to_cp437(" (groupe lp)");
constexpr auto BUSY = to_cp437("port occupé par un autre programme");
constexpr auto SYSTEM_ERROR = to_cp437("erreur système n° ");

// Without a node to open, what the user must mend for ppdev to reach the
// port: the module, or the node udev should have made.
std::string missing_way(const port_failure& failure) {
  if (!failure.ppdev_loaded) return std::string(NO_PPDEV);
  return failure.device_node + std::string(NO_NODE);
}

std::string system_error(int number) { return std::string(SYSTEM_ERROR) + std::to_string(number); }

}  // namespace

std::string describe_port_failure(const port_failure& failure) {
  switch (failure.step) {
    case port_step::listing:
      return std::string(NO_PORT);
    case port_step::opening_node:
      if (failure.system_error == ENOENT) return missing_way(failure);
      if (failure.system_error == EACCES || failure.system_error == EPERM) {
        return std::string(ACCESS_DENIED) + failure.device_node + std::string(LP_GROUP);
      }
      if (failure.system_error == EBUSY) return std::string(BUSY);
      return system_error(failure.system_error);
    case port_step::claiming:
      // EINTR: the limit ran out while another program had the port; ENXIO:
      // another program has it alone (PPEXCL), so ours may not even wait.
      if (failure.system_error == EINTR || failure.system_error == EBUSY || failure.system_error == ENXIO) {
        return std::string(BUSY);
      }
      return system_error(failure.system_error);
    case port_step::direct_io:
      // Direct I/O is not tried on a port the kernel has given to another.
      if (failure.held) return std::string(BUSY);
      return missing_way(failure);
  }
  return system_error(failure.system_error);
}

}  // namespace chaser
