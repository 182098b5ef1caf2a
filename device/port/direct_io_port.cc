/*
 * Gains the right to one I/O address before the port object exists; each write then asks the
 * kernel's list afresh and records the answer as the reason that decides whether the byte goes
 * out.
 */
#include "device/port/direct_io_port.h"

#include <cerrno>

#include "device/port/port_failure.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define CHASER_HAS_PORT_IO 1
#endif

namespace chaser {

direct_io_port::opening direct_io_port::open(std::uint16_t data_register, const std::string& holder_file) {
  opening result;
#ifdef CHASER_HAS_PORT_IO
  if (::ioperm(data_register, 1, 1) != 0) {
    result.system_error = errno;
    return result;
  }
  result.port.reset(new direct_io_port(data_register, holder_file));
#else
  (void)data_register;
  (void)holder_file;
  result.system_error = ENOSYS;  // no I/O ports on this processor
#endif
  return result;
}

void direct_io_port::write_port(std::uint16_t port, std::uint8_t value) {
  if (port != data_register_) return;
  // Row 12 says what it would say at the start in the same case.
  static const std::string HELD = held_port_reason();
  // Static, since held_back_ is only a view and its text must outlive this call.
  static const std::string UNLISTED = unlisted_port_reason();
  switch (watch_.look()) {
    case port_listing::free:
      held_back_ = {};
      break;
    case port_listing::held:
      held_back_ = HELD;
      break;
    case port_listing::unlisted:
      held_back_ = UNLISTED;
      break;
  }
#ifdef CHASER_HAS_PORT_IO
  // A byte held back is dropped, not queued: the lines keep the earlier one until a later write
  // finds the port free.
  if (held_back_.empty()) ::outb(value, data_register_);
#else
  (void)value;
#endif
}

}  // namespace chaser
