// The parallel port through the kernel's ppdev driver: its node
// /dev/parportN, taken alone (PPEXCL) for the program's whole run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "device/parallel_port.h"
#include "device/port/copy_lock.h"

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
  // A node opened, not yet claimed: nothing is registered on the port.
  struct open_node {
    int fd = -1;  // -1 on failure
    outcome result = outcome::not_opened;
    int system_error = 0;
  };

  // Opens node and checks that it is the character device node_device
  // (ppdev's major, the port's number as minor; a link is followed). ppdev
  // registers nothing on the port before the first claim. On failure the
  // node is closed; outcome::claimed stands for a node opened.
  static open_node open(const std::string& node, dev_t node_device);

  // Takes the port of an open node alone: PPEXCL, then PPCLAIM. The kernel
  // grants it at once where no other device is registered on the port, and
  // refuses it at once (ENXIO) otherwise; while it holds, every other
  // registration on the port is refused at once. No call waits, and no
  // signal is involved. The port owns fd from here on, and lock; on
  // failure fd is closed. Writes nothing to the port.
  static opening claim(int fd, std::uint16_t base_address, copy_lock lock);

  // Releases the port and closes the node without writing: the lines keep
  // the last byte written.
  ~ppdev_port() override;

  // Writes value to the data register with PPWDATA; a write to another
  // address than the port's is ignored. A PPWDATA that fails is
  // port_obstacle::write_failed, with its errno.
  void write_port(std::uint16_t port, std::uint8_t value) override;
  port_obstacle obstacle() const override {
    return write_error_ == 0 ? port_obstacle::none : port_obstacle::write_failed;
  }
  int system_error() const override { return write_error_; }

 private:
  ppdev_port(int fd, std::uint16_t base_address, copy_lock lock)
      : fd_(fd), base_address_(base_address), lock_(std::move(lock)) {}

  int fd_;
  std::uint16_t base_address_;
  copy_lock lock_;
  int write_error_ = 0;
};

}  // namespace chaser
