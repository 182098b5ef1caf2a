#include "device/events/event_poller.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include "device/call_log.h"

namespace chaser {
namespace {

// The errors of epoll that mean it is not to be had here: a kernel without
// the call (ENOSYS), a filter of system calls that refuses it (EPERM; also
// epoll_ctl's answer for a file epoll cannot watch), a call it does not
// take as made (EINVAL). ppoll then waits. Any other is a failure.
bool epoll_unavailable(int error) { return error == ENOSYS || error == EPERM || error == EINVAL; }

// A time already passed gives a zero timeout, as the kernel refuses a negative one with EINVAL.
// With 1,500,000,000 ns left the result is 1 s and 500,000,000 ns.
timespec timeout_until(event_poller::time_point until) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now()).count();
  return ns <= 0 ? timespec{0, 0}
                 : timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

event_poller::~event_poller() {
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

int event_poller::prepare() {
  // The least timer slack wakes the waits nearer their deadlines than the
  // kernel's default of 50 us (the bench's lateness figures).
  // Without it the waits are only a little later.
  if (prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0) != 0) log_failed_call("prctl", errno);
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  // A kernel without epoll, or a filter of system calls that refuses it, is
  // no failure: ppoll waits. The lack of a file or of memory is.
  if (epoll_fd_ < 0) {
    if (!epoll_unavailable(errno)) return errno;
    log_failed_call("epoll_create1", errno);
    return 0;
  }
  epoll_event signals{};
  signals.events = EPOLLIN;
  signals.data.fd = signal_fd_;
  epoll_event terminal{};  // a hang-up is told without being asked for
  terminal.data.fd = terminal_fd_;
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, signal_fd_, &signals) != 0 ||
      epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, terminal_fd_, &terminal) != 0) {
    const int failure = errno;
    ::close(epoll_fd_);
    epoll_fd_ = -1;
    // A terminal epoll cannot watch: ppoll watches it.
    if (!epoll_unavailable(failure)) return failure;
    log_failed_call("epoll_ctl", failure);
  }
  registered_ = {};
  return 0;
}

event_poller::readiness event_poller::wait(time_point until, watch what) {
  const timespec timeout = timeout_until(until);
  if (epoll_fd_ >= 0) {
    // A descriptor epoll cannot watch, or an epoll_pwait2 the kernel does
    // not have or refuses: from now on ppoll waits.
    if (register_watch(what)) {
      // An empty result means the call failed at once with ENOSYS, so the same timeout still holds
      // for ppoll below.
      if (auto came = wait_with_epoll(timeout, what)) return *came;
    }
    ::close(epoll_fd_);
    epoll_fd_ = -1;
  }
  return wait_with_ppoll(timeout, what);
}

bool event_poller::modify(int fd, unsigned events, int op) {
  epoll_event event{};
  event.events = static_cast<std::uint32_t>(events);
  event.data.fd = fd;
  if (epoll_ctl(epoll_fd_, op, fd, &event) == 0) return true;
  if (!epoll_unavailable(errno)) throw std::system_error(errno, std::generic_category(), "epoll_ctl");
  log_failed_call("epoll_ctl", errno);
  return false;
}

bool event_poller::register_watch(watch what) {
  if (what.keys != registered_.keys) {
    if (!modify(terminal_fd_, what.keys ? unsigned{EPOLLIN} : 0u, EPOLL_CTL_MOD)) return false;
    registered_.keys = what.keys;
  }
  if (what.output_fd != registered_.output_fd) {
    // A file that is no longer watched changes nothing of the waits.
    if (registered_.output_fd >= 0 && epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, registered_.output_fd, nullptr) != 0) {
      log_failed_call("epoll_ctl", errno);
    }
    registered_.output_fd = -1;
    if (what.output_fd >= 0 && !modify(what.output_fd, what.writable ? unsigned{EPOLLOUT} : 0u, EPOLL_CTL_ADD))
      return false;
    registered_.output_fd = what.output_fd;
    registered_.writable = what.writable;
  }
  if (what.output_fd >= 0 && what.writable != registered_.writable) {
    if (!modify(what.output_fd, what.writable ? unsigned{EPOLLOUT} : 0u, EPOLL_CTL_MOD)) return false;
    registered_.writable = what.writable;
  }
  return true;
}

std::optional<event_poller::readiness> event_poller::wait_with_epoll(const timespec& timeout, watch what) {
  readiness came;
  constexpr int MOST = 3;
  epoll_event ready[MOST];
  const int count = epoll_pwait2(epoll_fd_, ready, MOST, &timeout, nullptr);
  if (count < 0) {
    if (errno == EINTR) {
      came.interrupted = true;
      return came;
    }
    // Missing (ENOSYS before Linux 5.11) or refused (EPERM from a filter of
    // system calls written before it existed), ppoll serves.
    if (!epoll_unavailable(errno)) throw std::system_error(errno, std::generic_category(), "epoll_pwait2");
    log_failed_call("epoll_pwait2", errno);
    return std::nullopt;
  }
  // Never more than the array holds, whatever the call returned (a call
  // a filter trapped returns what its handler left).
  for (int i = 0; i < std::min(count, MOST); ++i) {
    const int fd = ready[i].data.fd;
    const std::uint32_t events = ready[i].events;
    if (fd == signal_fd_) {
      came.signals = true;
      continue;
    }
    if (fd == terminal_fd_ && (events & EPOLLIN) != 0) came.keys = true;
    if (fd == what.output_fd && (events & EPOLLOUT) != 0) came.writable = true;
    if ((events & (EPOLLHUP | EPOLLERR)) != 0) came.hung_up = true;
  }
  return came;
}

event_poller::readiness event_poller::wait_with_ppoll(const timespec& timeout, watch what) {
  readiness came;
  const bool has_output = what.output_fd >= 0;
  pollfd watched[3] = {{signal_fd_, POLLIN, 0},
                       {terminal_fd_, static_cast<short>(what.keys ? POLLIN : 0), 0},
                       {what.output_fd, static_cast<short>(what.writable ? POLLOUT : 0), 0}};
  // Without an output the third entry is left out. A timeout returns 0 and leaves every flag
  // false.
  if (ppoll(watched, has_output ? 3 : 2, &timeout, nullptr) < 0) {
    came.interrupted = errno == EINTR;
    if (came.interrupted) return came;
    throw std::system_error(errno, std::generic_category(), "ppoll");
  }
  came.signals = watched[0].revents != 0;
  came.keys = (watched[1].revents & POLLIN) != 0;
  came.writable = has_output && (watched[2].revents & POLLOUT) != 0;
  const short output_events = has_output ? watched[2].revents : 0;
  // POLLNVAL, a descriptor that is not open, counts as a hang-up too.
  came.hung_up = ((watched[1].revents | output_events) & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return came;
}

}  // namespace chaser
