// The parallel port through the kernel's ppdev driver: its node
// /dev/parportN, taken alone (PPEXCL) for the program's whole run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "device/parallel_port.h"

namespace chaser {

class ppdev_port final : public parallel_port {
 public:
  // How far the opening went.
  enum class outcome {
    claimed,          // the port is the program's, alone
    not_opened,       // open() failed: system_error
    leads_elsewhere,  // the file is not the node of the port asked for
    not_claimed,      // PPEXCL or PPCLAIM failed: system_error (ENXIO: another device is registered)
  };
  struct opening {
    std::unique_ptr<ppdev_port> port;  // null on failure
    outcome result = outcome::not_opened;
    int system_error = 0;  // errno of the call that failed
  };

  // Opens node, checks that it is the character device node_device (ppdev's
  // major, the port's number as minor; a link is followed) and takes the
  // port alone: PPEXCL, then PPCLAIM. The kernel grants it at once where no
  // other device is registered on the port, and refuses it at once
  // (ENXIO) otherwise; while it holds, every other registration on the
  // port is refused at once. No call waits, and no signal is involved. On
  // failure the node is closed. Nothing of a file that is not the node is
  // claimed or written. Writes nothing to the port.
  static opening open(const std::string& node, dev_t node_device, std::uint16_t base_address);

  // Releases the port and closes the node without writing: the lines keep
  // the last byte written.
  ~ppdev_port() override;

  // Writes value to the data register with PPWDATA; a write to another
  // address than the port's is ignored.
  void write_port(std::uint16_t port, std::uint8_t value) override;

 private:
  ppdev_port(int fd, std::uint16_t base_address) : fd_(fd), base_address_(base_address) {}

  int fd_;
  std::uint16_t base_address_;
};

}  // namespace chaser
