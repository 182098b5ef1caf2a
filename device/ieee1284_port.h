// The parallel port over libieee1284: ppdev (/dev/parportN) or, as root
// without ppdev, direct I/O on its registers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/parallel_port.h"

struct parport;

namespace chaser {

class ieee1284_port final : public parallel_port {
 public:
  struct opening {
    std::unique_ptr<ieee1284_port> port;  // null on failure
    std::string failure;                  // why, in French, code page 437
  };

  // Finds the port the kernel lists at base_address, opens and claims it.
  // Writes nothing to it. A port held by another program is given up after
  // patience: the search (which claims each port too), the open and the
  // claim are all interrupted then, and a library call that still does not
  // return is left half a second later. Never hangs.
  static opening open(std::uint16_t base_address, std::chrono::milliseconds patience);

  // Releases and closes the port without writing: the lines keep the last
  // byte written.
  ~ieee1284_port() override;

  // Writes value to the data register; writes to another address are ignored.
  void write_port(std::uint16_t port, std::uint8_t value) override;

 private:
  ieee1284_port(parport* port, std::uint16_t base_address) : port_(port), base_address_(base_address) {}

  parport* port_;
  std::uint16_t base_address_;
};

}  // namespace chaser
