// The program's way to its parallel port: the one port the kernel lists at
// the address, through ppdev, or by direct I/O for root when the kernel
// has no ppdev node for it. A port the kernel's list says is held, or on
// which another program's ppdev file is registered, is not opened at all.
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

// Finds the port whose base address is base_address in the kernel's list;
// unless the list names a holder or another ppdev file, opens that port's
// node, checks that it is the node of that port, and claims it once: alone
// where no other device is registered on the port, else (beside the
// kernel's drivers) shared. No other port is opened, claimed or waited
// for. A shared claim that meets a port taken meanwhile waits at most
// claim_limit (see ppdev_port::open). Writes nothing to the port.
port_opening open_parallel_port(std::uint16_t base_address, std::chrono::milliseconds claim_limit);

}  // namespace chaser
