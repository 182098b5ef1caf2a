#include "device/port/direct_io_port.h"

#include <cerrno>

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
  yielded_ = holder_.held();
#ifdef CHASER_HAS_PORT_IO
  if (!yielded_) ::outb(value, data_register_);
#else
  (void)value;
#endif
}

}  // namespace chaser
