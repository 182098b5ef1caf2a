// The output to a parallel port's data register, as the chaser loop uses it.
//
// One thread: only the chaser loop calls a port. write_port() reads
// nothing back; what kept a write from the lines, a failed write
// included, obstacle() and system_error() tell until the next write. It never waits for the port
// itself, but on this kernel a ppdev request waits while another program's
// claim of any port waits (doc/KERNEL_FLAWS.md): the program's own claim
// never does, but another program's can. The data register latches the
// byte: the eight lines keep it until the next write, also after the
// program has ended.
#pragma once

#include <cstdint>

namespace chaser {

// What keeps a port from the program: as the kernel's list shows it, the
// lock of another copy of the program, or the write itself.
enum class port_obstacle {
  none,            // nothing: the port is the program's to write
  unlisted,        // the kernel lists no port at the address: its driver is not loaded
  printer_driver,  // the printer driver lp is registered on the port
  ppdev_program,   // another program's ppdev file is registered on the port
  other_device,    // another of the kernel's drivers is registered on the port
  another_copy,    // another copy of the program has the port (its lock on the port is held)
  ppdev_ready,     // ppdev and the port's node are there: direct I/O gives the port up for ppdev's rule
  write_failed,    // the write itself failed: system_error() says why
};

class parallel_port {
 public:
  virtual ~parallel_port() = default;

  // Drives the data lines D0 to D7 with the bits 0 to 7 of value. port is
  // the I/O address of the data register; an implementation that reaches one
  // port only ignores writes to any other address.
  virtual void write_port(std::uint16_t port, std::uint8_t value) = 0;

  // What kept the last write_port() to the port from the lines, valid
  // until the next write; none when the byte went out.
  virtual port_obstacle obstacle() const { return port_obstacle::none; }
  // With port_obstacle::write_failed, the errno of the failed write.
  virtual int system_error() const { return 0; }

 protected:
  parallel_port() = default;
  parallel_port(const parallel_port&) = delete;
  parallel_port& operator=(const parallel_port&) = delete;
};

}  // namespace chaser
