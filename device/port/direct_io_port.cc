#include "device/port/direct_io_port.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define CHASER_HAS_PORT_IO 1
#endif

namespace chaser {
namespace {

// The control register follows the data and status registers.
constexpr std::uint16_t CONTROL_OFFSET = 2;
constexpr std::uint16_t REGISTERS = 3;
// Set, the data lines are inputs (the port reads them); clear, outputs.
constexpr std::uint8_t DIRECTION_BIT = 0x20;

}  // namespace

direct_io_port::opening direct_io_port::open(std::uint16_t data_register, const kernel_port& port, copy_lock lock) {
  opening result;
#ifdef CHASER_HAS_PORT_IO
  if (::ioperm(data_register, REGISTERS, 1) != 0) {
    result.system_error = errno;
    return result;
  }
  result.port.reset(new direct_io_port(data_register, port, std::move(lock)));
#else
  (void)data_register;
  (void)port;
  (void)lock;
  result.system_error = ENOSYS;  // no I/O ports on this processor
#endif
  return result;
}

bool direct_io_port::ppdev_ready() {
  const auto major = ppdev_major();
  if (!major) return false;
  struct stat node {};
  return ::stat(ppdev_node(watch_.number()).c_str(), &node) == 0 && S_ISCHR(node.st_mode) &&
         node.st_rdev == makedev(*major, watch_.number());
}

void direct_io_port::write_port(std::uint16_t port, std::uint8_t value) {
  if (port != data_register_) return;
  if (obstacle_ == port_obstacle::ppdev_ready) return;
  const auto time = std::chrono::steady_clock::now();
  if (time >= next_ppdev_look_) {
    next_ppdev_look_ = time + PPDEV_LOOK_INTERVAL;
    if (ppdev_ready()) {
      obstacle_ = port_obstacle::ppdev_ready;
      return;
    }
  }
  obstacle_ = watch_.look();
  if (obstacle_ != port_obstacle::none) {
    lines_out_ = false;  // whoever has the port meanwhile may turn the lines round
    return;
  }
#ifdef CHASER_HAS_PORT_IO
  // Another program may have turned the lines round between two looks,
  // too briefly to be seen registered: the bit is read at each write.
  const std::uint16_t control = data_register_ + CONTROL_OFFSET;
  const std::uint8_t now = ::inb(control);
  if (!lines_out_ || (now & DIRECTION_BIT) != 0) {
    ::outb(static_cast<std::uint8_t>(now & ~DIRECTION_BIT), control);
    lines_out_ = true;
  }
  ::outb(value, data_register_);
#else
  (void)value;
#endif
}

}  // namespace chaser
