#include "device/port/port_opening.h"

#include <cerrno>

#include "device/port/direct_io_port.h"
#include "device/port/kernel_port_list.h"
#include "device/port/port_failure.h"
#include "device/port/ppdev_port.h"

namespace chaser {

port_opening open_parallel_port(std::uint16_t base_address, std::chrono::milliseconds claim_limit) {
  port_failure failure;
  const auto listed = find_kernel_port(base_address);
  if (!listed) return {nullptr, describe_port_failure(failure)};
  failure.device_node = ppdev_node(listed->number);
  failure.held = listed->held;
  failure.ppdev_loaded = ppdev_loaded();

  if (failure.ppdev_loaded) {
    auto opened = ppdev_port::open(failure.device_node, base_address, claim_limit);
    if (opened.port) return {std::move(opened.port), {}};
    failure.system_error = opened.system_error;
    failure.step = opened.node_opened ? port_step::claiming : port_step::opening_node;
    // Only a missing node leaves a way to the port: direct I/O.
    if (failure.step == port_step::claiming || failure.system_error != ENOENT) {
      return {nullptr, describe_port_failure(failure)};
    }
  }

  // No ppdev node: the data register itself, which only root may reach,
  // and never while the kernel has given the port to someone else.
  failure.step = port_step::direct_io;
  if (failure.held) return {nullptr, describe_port_failure(failure)};
  auto direct = direct_io_port::open(base_address);
  if (direct.port) return {std::move(direct.port), {}};
  failure.system_error = direct.system_error;
  return {nullptr, describe_port_failure(failure)};
}

}  // namespace chaser
