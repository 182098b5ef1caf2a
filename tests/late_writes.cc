// Preloaded into the program by a test: every write to a terminal begins
// 20 ms late, as the write of a program descheduled just before it.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using write_function = ssize_t (*)(int, const void*, size_t);
  static const auto real_write = reinterpret_cast<write_function>(dlsym(RTLD_NEXT, "write"));
  const int saved_errno = errno;
  if (isatty(fd)) {
    // A signal that comes meanwhile cuts the sleep short, not the lateness
    // of what it stands for: the write then begins after the signal.
    const timespec late{0, 20'000'000};
    nanosleep(&late, nullptr);
  }
  errno = saved_errno;
  return real_write(fd, data, size);
}
