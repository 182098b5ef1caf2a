#include "device/events/event_wait.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <ctime>
#include <system_error>

#include "device/events/outside_events.h"

namespace chaser {
namespace {
constexpr std::size_t READ_CHUNK = 1024;
constexpr std::size_t SIGNALS_AT_ONCE = 64;
}  // namespace

void event_wait::look_now_and_then() {
  const time_point now = std::chrono::steady_clock::now();
  if (signals_may_wait() || keys_flowing_ || now - last_look_ >= LOOK_INTERVAL) wait_until(now);
}

event_wait::~event_wait() {
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

bool event_wait::watch_with_epoll() {
  if (epoll_fd_ == -2) return false;
  if (epoll_fd_ == -1) {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event signals{};
    signals.events = EPOLLIN;
    signals.data.fd = signal_fd_;
    epoll_event terminal{};  // a hang-up is told without being asked for
    terminal.data.fd = terminal_fd_;
    if (epoll_fd_ < 0 || epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, signal_fd_, &signals) != 0 ||
        epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, terminal_fd_, &terminal) != 0) {
      if (epoll_fd_ >= 0) ::close(epoll_fd_);
      epoll_fd_ = -2;
      return false;
    }
    epoll_reads_keys_ = false;
  }
  const bool reads_keys = owner_.reads_keys();
  if (reads_keys != epoll_reads_keys_) {
    epoll_event terminal{};
    terminal.events = reads_keys ? static_cast<std::uint32_t>(EPOLLIN) : 0;
    terminal.data.fd = terminal_fd_;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, terminal_fd_, &terminal) != 0) {
      ::close(epoll_fd_);
      epoll_fd_ = -2;
      return false;
    }
    epoll_reads_keys_ = reads_keys;
  }
  return true;
}

event_wait::readiness event_wait::wait_for(const timespec& timeout) {
  readiness came;
  if (watch_with_epoll()) {
    epoll_event ready[2];
    const int count = epoll_pwait2(epoll_fd_, ready, 2, &timeout, nullptr);
    if (count >= 0 || errno != ENOSYS) {  // a kernel before 5.11 has no epoll_pwait2
      if (count < 0) {
        came.interrupted = errno == EINTR;
        if (came.interrupted) return came;
        throw std::system_error(errno, std::generic_category(), "epoll_pwait2");
      }
      for (int i = 0; i < count; ++i) {
        const bool terminal = ready[i].data.fd == terminal_fd_;
        if (!terminal) came.signals = true;
        if (terminal && (ready[i].events & EPOLLIN) != 0) came.keys = true;
        if (terminal && (ready[i].events & (EPOLLHUP | EPOLLERR)) != 0) came.hung_up = true;
      }
      return came;
    }
    ::close(epoll_fd_);
    epoll_fd_ = -2;
  }
  pollfd watched[2] = {{signal_fd_, POLLIN, 0},
                       {terminal_fd_, static_cast<short>(owner_.reads_keys() ? POLLIN : 0), 0}};
  if (ppoll(watched, 2, &timeout, nullptr) < 0) {
    came.interrupted = errno == EINTR;
    if (came.interrupted) return came;
    throw std::system_error(errno, std::generic_category(), "ppoll");
  }
  came.signals = watched[0].revents != 0;
  came.keys = (watched[1].revents & POLLIN) != 0;
  came.hung_up = (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return came;
}

void event_wait::wait_until(time_point deadline) {
  for (bool first = true;; first = false) {
    last_look_ = std::chrono::steady_clock::now();
    const auto left = deadline - last_look_;
    if (!first && left <= left.zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout =
        ns <= 0 ? timespec{0, 0}
                : timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // The terminal is watched for a hang-up also while its keys are not
    // read.
    const readiness came = wait_for(timeout);
    // While keys flow in, as from a paste, every step looks: each read then
    // takes the few that came since the last, and the keyboard buffer
    // drops no more of them than it would with keys read one by one.
    keys_flowing_ = came.keys;
    if (came.interrupted) continue;
    if (!came.signals && !came.keys && !came.hung_up) return;  // the deadline has come
    if (came.signals) act_on_signals();
    // After a stop, the terminal may have gone to another process group.
    if (came.keys) {
      if (owner_.reads_keys()) read_keys();
    } else if (came.hung_up) {
      throw ended_from_outside{SIGHUP};
    }
  }
}

void event_wait::act_on_signals() {
  // All that came is read before anything is done: a stop followed by a
  // continue does not stop the program. What comes while it is stopped is
  // read once it goes on.
  for (;;) {
    unsigned char signals[SIGNALS_AT_ONCE];
    note_signals_read();
    const ssize_t got = ::read(signal_fd_, signals, sizeof signals);
    if (got <= 0) return;
    const outside_plan plan = plan_for(std::span<const unsigned char>(signals, static_cast<std::size_t>(got)));
    if (plan.end_signal != 0) throw ended_from_outside{plan.end_signal};
    if (plan.stop_signal != 0) {
      owner_.stop(plan.stop_signal);
    } else if (plan.resume) {
      owner_.resume();
    } else if (plan.resize) {
      owner_.resized();
    }
  }
}

void event_wait::read_keys() {
  unsigned char chunk[READ_CHUNK];
  ssize_t got;
  do {
    got = ::read(terminal_fd_, chunk, sizeof chunk);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && errno == EAGAIN) return;
  // In raw mode a terminal reads no end of file: it has hung up.
  if (got <= 0) throw ended_from_outside{SIGHUP};
  keys_.arrived(std::span<const unsigned char>(chunk, static_cast<std::size_t>(got)), read_time_());
}

}  // namespace chaser
