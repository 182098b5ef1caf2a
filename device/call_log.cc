#include "device/call_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace chaser {
namespace {

int log_fd = -1;

}  // namespace

int open_call_log() {
  const char* name = std::getenv("CHASER_LOG");
  if (name == nullptr || *name == '\0' || log_fd >= 0) return 0;
  // O_NONBLOCK: a FIFO without a reader would hold the open for ever; it
  // means nothing to a regular file, the only kind kept.
  const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0600);
  // ENXIO: a FIFO without a reader, or a device file with no device.
  if (fd < 0) return errno == ENXIO ? LOG_NOT_A_REGULAR_FILE : errno;
  struct stat about {};
  if (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    ::close(fd);
    return LOG_NOT_A_REGULAR_FILE;
  }
  log_fd = fd;
  return 0;
}

void log_failed_call(const char* call, int error) {
  if (log_fd < 0) return;
  const int saved_errno = errno;
  const char* name = strerrorname_np(error);
  std::string line = std::string(call) + ' ' + (name != nullptr ? name : "?") + ' ' + std::to_string(error) + '\n';
  // One write a line, so that lines of two runs appending to one log do
  // not mix; a log that takes nothing is no reason to stop.
  [[maybe_unused]] const ssize_t wrote = ::write(log_fd, line.data(), line.size());
  errno = saved_errno;
}

}  // namespace chaser
