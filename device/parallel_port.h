// The output to a parallel port's data register, as the chaser loop uses it.
//
// One thread: only the chaser loop calls a port. write_port() fails in no
// way the caller sees and reads nothing back. It never waits for the port
// itself, but on this kernel a ppdev request waits while another program's
// claim of any port waits (doc/KERNEL_FLAWS.md): the program's own claim
// never does, but another program's can. The data register latches the
// byte: the eight lines keep it until the next write, also after the
// program has ended.
#pragma once

#include <cstdint>

namespace chaser {

// What keeps a port from the program, as the kernel's list shows it.
enum class port_obstacle {
  none,            // nothing: the port is the program's to write
  unlisted,        // the kernel lists no port at the address: its driver is not loaded
  printer_driver,  // the printer driver lp is registered on the port
  ppdev_program,   // another program's ppdev file is registered on the port
  other_device,    // another of the kernel's drivers is registered on the port
};

class parallel_port {
 public:
  virtual ~parallel_port() = default;

  // Drives the data lines D0 to D7 with the bits 0 to 7 of value. port is
  // the I/O address of the data register; an implementation that reaches one
  // port only ignores writes to any other address.
  virtual void write_port(std::uint16_t port, std::uint8_t value) = 0;

  // What kept the last write_port() to the port from the lines, valid
  // until the next write; none when the byte went out. Only a port
  // reached by direct I/O, round the kernel's claim, ever meets one.
  virtual port_obstacle obstacle() const { return port_obstacle::none; }
  // Whether obstacle() can ever be other than none for this port.
  virtual bool may_meet_obstacles() const { return false; }

 protected:
  parallel_port() = default;
  parallel_port(const parallel_port&) = delete;
  parallel_port& operator=(const parallel_port&) = delete;
};

}  // namespace chaser
