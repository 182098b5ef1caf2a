// The program's way to its parallel port: the one port the kernel lists at
// the address, through ppdev, or by direct I/O for root when the kernel
// has no ppdev node for it and nobody holds it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/parallel_port.h"

namespace chaser {

struct port_opening {
  std::unique_ptr<parallel_port> port;  // null on failure
  std::string failure;                  // why, in French, code page 437
};

// Finds the port whose base address is base_address in the kernel's list,
// then opens and claims that port alone: no other port is opened, claimed
// or waited for. A port held by another program is waited for at most
// claim_limit (see ppdev_port::open). Writes nothing to the port.
port_opening open_parallel_port(std::uint16_t base_address, std::chrono::milliseconds claim_limit);

}  // namespace chaser
