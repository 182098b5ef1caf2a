// The parallel port's data register by direct I/O (ioperm, outb), for root
// on a kernel without ppdev. Only the one register is made reachable.
#pragma once

#include <cstdint>
#include <memory>

#include "device/parallel_port.h"

namespace chaser {

class direct_io_port final : public parallel_port {
 public:
  struct opening {
    std::unique_ptr<direct_io_port> port;  // null on failure
    int system_error = 0;                  // on failure: errno of ioperm
  };

  // Asks the kernel for the I/O address data_register alone (ioperm). The
  // right stays with the process when it gives root up afterwards.
  // REQUIRES: the kernel's list says nobody has the port claimed: this
  // goes round the kernel's claim. Writes nothing to the port.
  static opening open(std::uint16_t data_register);

  // Writes value to the data register; a write to another address is
  // ignored.
  void write_port(std::uint16_t port, std::uint8_t value) override;

 private:
  explicit direct_io_port(std::uint16_t data_register) : data_register_(data_register) {}

  std::uint16_t data_register_;
};

}  // namespace chaser
