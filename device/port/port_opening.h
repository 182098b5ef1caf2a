// The program's way to its parallel port: the one port the kernel lists at
// the address, alone or not at all. Through ppdev, or by direct I/O for
// root when the kernel has no ppdev node for it; a port on which any
// device at all is registered is not opened.
#pragma once

#include <cstdint>
#include <memory>

#include "device/parallel_port.h"
#include "device/port/port_failure.h"

namespace chaser {

struct port_opening {
  std::unique_ptr<parallel_port> port;  // null on failure
  port_failure failure;                 // on failure: why
};

// Finds the port whose base address is base_address in the kernel's list;
// where no device at all is registered on it (lp, another program's ppdev
// file, any other driver), opens that port's node, checks that it is the
// node of that port, and takes the port alone: PPEXCL, then PPCLAIM, which
// the kernel grants or refuses at once. Without a node, root's direct I/O.
// No other port is opened, and nothing is claimed that could wait, so no
// call here waits. Writes nothing to the port.
port_opening open_parallel_port(std::uint16_t base_address);

}  // namespace chaser
