// Preloaded into the program by a test: the first read of a terminal that
// finds keys finds them taken by another reader of the same terminal, which
// read first. The keys are gone, and the read, on the program's
// non-blocking file, fails with EAGAIN.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

extern "C" ssize_t read(int fd, void* data, size_t size) {
  using read_function = ssize_t (*)(int, void*, size_t);
  static const auto real_read = reinterpret_cast<read_function>(dlsym(RTLD_NEXT, "read"));
  static std::atomic<bool> taken{false};
  const int saved_errno = errno;
  const bool terminal = isatty(fd) != 0;
  errno = saved_errno;
  const ssize_t got = real_read(fd, data, size);
  if (got > 0 && terminal && !taken.exchange(true)) {
    errno = EAGAIN;
    return -1;
  }
  return got;
}
