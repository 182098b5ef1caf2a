// The parallel port's data register by direct I/O (ioperm, outb), for root
// on a kernel without ppdev. Only the one register is made reachable.
//
// Direct I/O goes round the kernel's claim, so it follows the kernel's
// list at each write: while the list names a holder (a print job of lp,
// another program through ppdev), or lists the port no more (its driver
// removed), the port is left alone; once the port is listed again and
// free, it is written again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/parallel_port.h"
#include "device/port/kernel_port_list.h"

namespace chaser {

class direct_io_port final : public parallel_port {
 public:
  struct opening {
    std::unique_ptr<direct_io_port> port;  // null on failure
    int system_error = 0;                  // on failure: errno of ioperm
  };

  // Asks the kernel for the I/O address data_register alone (ioperm), and
  // watches holder_file (kernel_port::holder_file) of the port listed at
  // that address. The right stays with the process when it gives root up
  // afterwards. Writes nothing to the port.
  static opening open(std::uint16_t data_register, const std::string& holder_file);

  // Writes value to the data register, unless the kernel's list names a
  // holder of the port now or does not list it (held_back() then says
  // why); a write to another address is ignored.
  void write_port(std::uint16_t port, std::uint8_t value) override;
  std::string_view held_back() const override { return held_back_; }
  bool may_yield() const override { return true; }

 private:
  direct_io_port(std::uint16_t data_register, const std::string& holder_file)
      : data_register_(data_register), watch_(data_register, holder_file) {}

  std::uint16_t data_register_;
  kernel_port_watch watch_;
  std::string_view held_back_;  // one of the reasons, or empty
};

}  // namespace chaser
