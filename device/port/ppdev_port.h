// The parallel port through the kernel's ppdev driver: its node
// /dev/parportN, claimed for the program's whole run.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "device/parallel_port.h"

namespace chaser {

class ppdev_port final : public parallel_port {
 public:
  struct opening {
    std::unique_ptr<ppdev_port> port;  // null on failure
    bool node_opened = false;          // on failure: the open worked, the claim did not
    int system_error = 0;              // on failure: errno of the call that failed
  };

  // Opens node and claims the port with PPCLAIM, which waits while another
  // program has it. The wait is cut after limit by SIGALRM, which is
  // handled for the claim's length only: the claim then fails with EINTR.
  // REQUIRES: no other SIGALRM handler or ITIMER_REAL timer in use; both
  // are put back as they were. Writes nothing to the port.
  static opening open(const std::string& node, std::uint16_t base_address, std::chrono::milliseconds limit);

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
