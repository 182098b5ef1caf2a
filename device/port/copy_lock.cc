#include "device/port/copy_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace chaser {

copy_lock::taking copy_lock::take(std::uint16_t base_address) {
  taking result;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.system_error = errno;
    return result;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name: sun_path starts with a zero byte, and the name is
  // the bytes after it, as many as the length given says.
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "chaser-port-0x%x",
                                   static_cast<unsigned>(base_address));
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
  // Listening, the name shows in `ss -xlp` beside the process that holds it.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd, 0) != 0) {
    result.system_error = errno;
    ::close(fd);
    return result;
  }
  result.lock = copy_lock(fd);
  return result;
}

copy_lock::~copy_lock() {
  if (fd_ >= 0) ::close(fd_);
}

copy_lock& copy_lock::operator=(copy_lock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

}  // namespace chaser
