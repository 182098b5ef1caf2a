/*
 * Turns what is known of a failed opening into one French reason in code page 437, and looks an
 * address up in the kernel's list of ports. The reason is chosen by the first test that matches,
 * from an unlisted port through a missing node, refused access and a busy port to the library's
 * own code, so an earlier fact hides a later one.
 */
#include "device/port_failure.h"

#include <ieee1284.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "device/cp437.h"

namespace chaser {
namespace {
constexpr auto NO_PORT = to_cp437("aucun port à cette adresse");
constexpr auto ACCESS_DENIED = to_cp437("accès refusé à ");
constexpr auto LP_GROUP = to_cp437(" (groupe lp)");
constexpr auto NO_PPDEV = to_cp437("module ppdev absent");
constexpr auto BUSY = to_cp437("port occupé par un autre programme");
constexpr auto NO_MEMORY = to_cp437("mémoire insuffisante");
constexpr auto NOT_AVAILABLE = to_cp437("méthode d'accès non disponible");
constexpr auto INIT_FAILED = to_cp437("échec de l'initialisation du port");
constexpr auto INVALID_PORT = to_cp437("port invalide");
constexpr auto NO_DEVICE = to_cp437("périphérique absent (module parport_pc ?)");
constexpr auto SYSTEM_ERROR = to_cp437("erreur système n°");
constexpr auto UNKNOWN_ERROR = to_cp437("erreur inconnue n°");
}  // namespace

std::string no_port_at_address() { return std::string(NO_PORT); }

bool kernel_lists_port_at(std::uint16_t base_address, const std::filesystem::path& ports_directory) {
  std::error_code error;
  // A directory that cannot be opened sets error and gives an empty walk, so the answer is false.
  for (const auto& port : std::filesystem::directory_iterator(ports_directory, error)) {
    // "888\t0": the base address, then the high one of an ECP port.
    unsigned long base = 0;
    // Reading stops at the tab: "888\t0" gives 888, which is 0x378. An entry with no readable
    // base-addr fails the extraction and is passed over.
    if (std::ifstream(port.path() / "base-addr") >> base && base == base_address) return true;
  }
  return false;
}

std::string describe_port_failure(const port_failure& failure) {
  if (!failure.listed) {
    // A timeout alone does not prove the port busy: unless the kernel lists it, the reason is
    // NO_PORT. An abandoned attempt counts as busy either way.
    const bool held = failure.abandoned || (failure.timed_out && failure.kernel_lists_port);
    return held ? std::string(BUSY) : std::string(NO_PORT);
  }
  // system_error is looked at only beside E1284_SYS; with another code it decides nothing.
  const bool denied = failure.code == E1284_SYS && (failure.system_error == EACCES || failure.system_error == EPERM);
  // Without its node the port is out of reach whatever the library tried
  // after it (direct I/O, which only root may do).
  if (!failure.node_exists) return std::string(NO_PPDEV);
  if (denied || !failure.node_accessible) {
    return std::string(ACCESS_DENIED) + failure.device_node + std::string(LP_GROUP);
  }
  if (failure.timed_out || (failure.code == E1284_SYS && failure.system_error == EBUSY)) {
    return std::string(BUSY);
  }
  switch (failure.code) {
    case E1284_NOMEM:
      return std::string(NO_MEMORY);
    case E1284_NOTAVAIL:
      return std::string(NOT_AVAILABLE);
    case E1284_INIT:
      return std::string(INIT_FAILED);
    case E1284_INVALIDPORT:
      return std::string(INVALID_PORT);
    case E1284_SYS:
      if (failure.system_error == ENODEV || failure.system_error == ENXIO) {
        return std::string(NO_DEVICE);
      }
      // Errors without a text of their own keep their number: errno 5 ends the reason with "n° 5".
      return std::string(SYSTEM_ERROR) + ' ' + std::to_string(failure.system_error);
    default:
      return std::string(UNKNOWN_ERROR) + ' ' + std::to_string(failure.code);
  }
}

}  // namespace chaser
