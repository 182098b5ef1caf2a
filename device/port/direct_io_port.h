// The parallel port's data and control registers by direct I/O (ioperm,
// inb, outb), for root on a kernel without ppdev or without the port's
// ppdev node.
//
// Direct I/O goes round the kernel's claim, so it is used only on a port
// on which no device at all is registered, and the kernel's list is looked
// at before each write: while some device is registered (lp, another
// program's ppdev file), or the port is listed no more (its driver
// removed), the port is left alone; once the port is listed again and
// nobody is registered, it is written again. Once ppdev and the port's
// node are there, direct I/O gives the port up for ppdev's rule.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "device/parallel_port.h"
#include "device/port/copy_lock.h"
#include "device/port/kernel_port_watch.h"

namespace chaser {

class direct_io_port final : public parallel_port {
 public:
  struct opening {
    std::unique_ptr<direct_io_port> port;  // null on failure
    int system_error = 0;                  // on failure: errno of ioperm
  };

  // How often the port looks whether ppdev and its node have come.
  static constexpr std::chrono::seconds PPDEV_LOOK_INTERVAL{1};

  // Asks the kernel for the I/O addresses of the port's data, status and
  // control registers alone (ioperm), and watches port, listed at
  // data_register. The right stays with the process when it gives root
  // up afterwards. The port keeps lock. Writes nothing to the port.
  static opening open(std::uint16_t data_register, const kernel_port& port, copy_lock lock);

  // Writes value to the data register, unless the kernel's list has some
  // device registered on the port now or does not list it, or ppdev and
  // the port's node have come (obstacle() then says which; the last is
  // looked at once every PPDEV_LOOK_INTERVAL, and once met stays); a
  // write to another address is ignored. The first write, the first
  // after the port was left alone, and any that finds the lines turned to
  // inputs first turns the data lines to outputs, as the kernel's driver
  // does before it sends data: the direction bit of the control register
  // cleared, its other bits as they are.
  void write_port(std::uint16_t port, std::uint8_t value) override;
  port_obstacle obstacle() const override { return obstacle_; }

 private:
  direct_io_port(std::uint16_t data_register, const kernel_port& port, copy_lock lock)
      : data_register_(data_register), watch_(data_register, port), lock_(std::move(lock)) {}
  // Whether ppdev is loaded and the node of the watched port is there.
  bool ppdev_ready();

  std::uint16_t data_register_;
  kernel_port_watch watch_;
  copy_lock lock_;
  port_obstacle obstacle_ = port_obstacle::none;
  bool lines_out_ = false;  // the data lines were turned to outputs since the port was last left alone
  std::chrono::steady_clock::time_point next_ppdev_look_ = std::chrono::steady_clock::now() + PPDEV_LOOK_INTERVAL;
};

}  // namespace chaser
