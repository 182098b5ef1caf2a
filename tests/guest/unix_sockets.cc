// The Unix stream sockets of a guest's folder: listening, connecting, and reading and writing them whole.
#include "unix_sockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

namespace chaser::testing {
namespace {

sockaddr_un unix_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf keeps the path within sun_path, its terminating null included.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  return address;
}

}  // namespace

int listen_at(const std::string& path) {
  // A failed socket() needs no check of its own: bind then fails on -1 too, and the caller gets
  // -1.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = unix_address(path);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = unix_address(path);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool receive(int fd, std::string& buffer, std::chrono::milliseconds timeout) {
  pollfd ready{fd, POLLIN, 0};
  // True does not mean that bytes came: a timeout, or a poll interrupted by a signal, leaves
  // buffer as it was.
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char bytes[4096];
  // One read takes at most 4096 bytes; what remains waits for the next call.
  const ssize_t got = read(fd, bytes, sizeof bytes);
  if (got <= 0) return false;
  buffer.append(bytes, static_cast<std::size_t>(got));
  return true;
}

void send_all(int fd, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    // write may take only a part: if 4 of 10 bytes go, the next round starts at offset 4 with 6
    // left.
    const ssize_t put = write(fd, text.data() + sent, text.size() - sent);
    if (put <= 0) return;
    sent += static_cast<std::size_t>(put);
  }
}

}  // namespace chaser::testing
