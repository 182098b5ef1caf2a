// The output to a parallel port's data register, as the chaser loop uses it.
//
// One thread: only the chaser loop calls a port. write_port() never waits,
// never fails in a way the caller sees and reads nothing back. The data
// register latches the byte: the eight lines keep it until the next write,
// also after the program has ended.
#pragma once

#include <cstdint>
#include <string_view>

namespace chaser {

class parallel_port {
 public:
  virtual ~parallel_port() = default;

  // Drives the data lines D0 to D7 with the bits 0 to 7 of value. port is
  // the I/O address of the data register; an implementation that reaches one
  // port only ignores writes to any other address.
  virtual void write_port(std::uint16_t port, std::uint8_t value) = 0;

  // Why the last write_port() to the port was held back, the lines not
  // getting the byte: the kernel has given the port to another program, or
  // no longer lists it. The reason is code-page-437 text for row 12, valid
  // until the next write; empty when the byte went out. Only a port
  // reached round the kernel's claim is ever held back.
  virtual std::string_view held_back() const { return {}; }
  // Whether held_back() can ever be non-empty for this port.
  virtual bool may_yield() const { return false; }

 protected:
  parallel_port() = default;
  parallel_port(const parallel_port&) = delete;
  parallel_port& operator=(const parallel_port&) = delete;
};

}  // namespace chaser
