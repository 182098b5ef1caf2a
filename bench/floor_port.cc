/*
 * Holds the parallel port through ppdev for the object's lifetime; fd_ is set only after both open
 * and claim succeed.
 */
#include "floor_port.h"

#include <fcntl.h>
#include <unistd.h>

namespace chaser::bench {

floor_port::floor_port() {
  const int fd = ::open("/dev/parport0", O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  if (::ioctl(fd, PPCLAIM) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

floor_port::~floor_port() {
  if (fd_ < 0) return;
  ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
}

}  // namespace chaser::bench
