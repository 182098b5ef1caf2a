// The parallel port through the kernel's ppdev driver: its node
// /dev/parportN, claimed for the program's whole run, alone where the
// kernel allows it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/parallel_port.h"

namespace chaser {

class ppdev_port final : public parallel_port {
 public:
  // How far the opening went.
  enum class outcome {
    claimed,          // the port is the program's
    not_opened,       // open() failed: system_error
    leads_elsewhere,  // the file is not the node of the port asked for
    not_claimed,      // PPCLAIM failed: system_error, EINTR when a signal or the limit cut it
  };
  struct opening {
    std::unique_ptr<ppdev_port> port;  // null on failure
    outcome result = outcome::not_opened;
    int system_error = 0;  // errno of the call that failed
  };

  // How the port is asked for.
  enum class claim_mode {
    // PPEXCL, then PPCLAIM: the program's file is registered on the port
    // alone, which the kernel grants at once or refuses at once (ENXIO,
    // some other device is registered); while it holds, every other
    // registration on the port is refused at once. No wait, no signal.
    alone,
    // PPCLAIM beside the kernel's drivers, which waits while one of them
    // has the port, cut after the limit (see open).
    shared,
  };

  // Opens node, checks that it is the character device node_device (ppdev's
  // major, the port's number as minor; a link is followed) and claims the
  // port with one PPCLAIM, as mode says. A shared claim waits while another
  // program has the port; the wait is cut after limit by SIGALRM, the one
  // signal let through during the claim: every other signal, SIGTSTP and
  // SIGCONT included, is held back and acted on once the claim is over
  // and, when it failed, the node closed; SIGSTOP, which nothing holds
  // back, ends the claim with EINTR. A claim that ends in EINTR is never
  // made again on the same file: the node is closed (the kernel keeps one
  // waiting claim per file, and a second corrupts its list). Nothing of a
  // file that is not the node is claimed or written.
  // REQUIRES: for a shared claim, no other SIGALRM handler or ITIMER_REAL
  // timer in use; both, and the signal mask, are put back as they were.
  // Writes nothing to the port.
  static opening open(const std::string& node, dev_t node_device, std::uint16_t base_address, claim_mode mode,
                      std::chrono::milliseconds limit);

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
