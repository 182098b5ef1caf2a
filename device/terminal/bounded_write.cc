#include "device/terminal/bounded_write.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "device/call_log.h"

namespace chaser {

bounded_write::~bounded_write() {
  if (made_) timer_delete(timer_);
}

bool bounded_write::prepare() {
  if (made_) return true;
  struct sigaction action {};
  if (sigaction(WRITE_BOUND_SIGNAL, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO) == 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = WRITE_BOUND_SIGNAL;
  made_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
  return made_;
}

ssize_t bounded_write::write(int fd, const void* data, std::size_t size) {
  constexpr long NS_PER_MS = 1'000'000;
  // The timer repeats: a program descheduled between arming it and the
  // write may take its first signal before the write begins, and the next
  // one cuts the write short all the same.
  const timespec limit{0, static_cast<long>(LIMIT.count()) * NS_PER_MS};
  const itimerspec armed{limit, limit};
  const itimerspec disarmed{};
  // A timer that cannot be armed leaves the write unbounded: the terminal
  // took output a moment ago, and nothing else can be done.
  if (timer_settime(timer_, 0, &armed, nullptr) != 0) log_failed_call("timer_settime", errno);
  const ssize_t wrote = ::write(fd, data, size);
  const int saved_errno = errno;
  // One left armed would cut a later call short every LIMIT.
  if (timer_settime(timer_, 0, &disarmed, nullptr) != 0) log_failed_call("timer_settime", errno);
  errno = saved_errno;
  return wrote;
}

}  // namespace chaser
