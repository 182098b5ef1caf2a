/*
 * Reaches the port in two stages: open() returns a checked descriptor with nothing claimed, and
 * claim() turns it into an object that owns descriptor and lock until destroyed.
 */
#include "device/port/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace chaser {

ppdev_port::open_node ppdev_port::open(const std::string& node, dev_t node_device) {
  open_node result;
  const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    result.system_error = errno;
    return result;
  }
  struct stat opened {};
  // Checks the descriptor, not the path, so the file tested is the one kept.
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != node_device) {
    result.result = outcome::leads_elsewhere;
    ::close(fd);
    return result;
  }
  result.fd = fd;
  result.result = outcome::claimed;
  return result;
}

ppdev_port::opening ppdev_port::claim(int fd, std::uint16_t base_address, copy_lock lock) {
  opening result;
  if (::ioctl(fd, PPEXCL) != 0 || ::ioctl(fd, PPCLAIM) != 0) {
    result.result = outcome::not_claimed;
    // Saved before close(), which may change errno.
    result.system_error = errno;
    ::close(fd);
    return result;
  }
  result.result = outcome::claimed;
  // make_unique cannot reach the private constructor.
  result.port.reset(new ppdev_port(fd, base_address, std::move(lock)));
  return result;
}

// lock_ is destroyed after this body, so the port is released first.
ppdev_port::~ppdev_port() {
  ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
}

void ppdev_port::write_port(std::uint16_t port, std::uint8_t value) {
  if (port != base_address_) return;
  unsigned char byte = value;
  // A later write that succeeds clears an earlier error.
  write_error_ = ::ioctl(fd_, PPWDATA, &byte) == 0 ? 0 : errno;
}

}  // namespace chaser
