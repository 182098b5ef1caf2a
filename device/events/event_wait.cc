#include "device/events/event_wait.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <system_error>

#include "device/events/outside_events.h"

namespace chaser {
namespace {

constexpr std::size_t READ_CHUNK = 1024;
constexpr std::size_t SIGNALS_AT_ONCE = 64;

timespec timeout_until(event_wait::time_point until) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now()).count();
  return ns <= 0 ? timespec{0, 0}
                 : timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

void event_wait::look_now_and_then() {
  if (!signals_may_wait() && !keys_flowing_ && --calls_before_clock_ > 0) return;
  calls_before_clock_ = CLOCK_EVERY_CALLS;
  const time_point now = std::chrono::steady_clock::now();
  if (signals_may_wait() || keys_flowing_ || now - last_look_ >= LOOK_INTERVAL) wait_until(now);
}

event_wait::~event_wait() {
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

bool event_wait::register_output() {
  const int output = owner_.output_fd();
  if (output < 0 || output == epoll_output_fd_) return true;
  if (epoll_output_fd_ >= 0) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, epoll_output_fd_, nullptr);
  epoll_event event{};  // a hang-up is told without being asked for
  event.data.fd = output;
  epoll_output_fd_ = output;
  epoll_writable_ = false;
  return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, output, &event) == 0;
}

bool event_wait::watch_with_epoll(bool writable) {
  if (epoll_fd_ == -2) return false;
  if (epoll_fd_ == -1) {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event signals{};
    signals.events = EPOLLIN;
    signals.data.fd = signal_fd_;
    epoll_event terminal{};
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
  bool registered = register_output();
  if (registered && reads_keys != epoll_reads_keys_) {
    epoll_event terminal{};
    terminal.events = reads_keys ? static_cast<std::uint32_t>(EPOLLIN) : 0;
    terminal.data.fd = terminal_fd_;
    registered = epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, terminal_fd_, &terminal) == 0;
    epoll_reads_keys_ = reads_keys;
  }
  if (registered && epoll_output_fd_ >= 0 && writable != epoll_writable_) {
    epoll_event output{};
    output.events = writable ? static_cast<std::uint32_t>(EPOLLOUT) : 0;
    output.data.fd = epoll_output_fd_;
    registered = epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, epoll_output_fd_, &output) == 0;
    epoll_writable_ = writable;
  }
  if (!registered) {
    ::close(epoll_fd_);
    epoll_fd_ = -2;
  }
  return registered;
}

event_wait::readiness event_wait::wait_for(time_point until, bool writable) {
  readiness came;
  const timespec timeout = timeout_until(until);
  if (watch_with_epoll(writable)) {
    epoll_event ready[3];
    const int count = epoll_pwait2(epoll_fd_, ready, 3, &timeout, nullptr);
    if (count >= 0 || errno != ENOSYS) {  // a kernel before 5.11 has no epoll_pwait2
      if (count < 0) {
        came.interrupted = errno == EINTR;
        if (came.interrupted) return came;
        throw std::system_error(errno, std::generic_category(), "epoll_pwait2");
      }
      for (int i = 0; i < count; ++i) {
        const int fd = ready[i].data.fd;
        const std::uint32_t events = ready[i].events;
        if (fd == signal_fd_) came.signals = true;
        if (fd == terminal_fd_ && (events & EPOLLIN) != 0) came.keys = true;
        if (fd != signal_fd_ && (events & EPOLLOUT) != 0) came.writable = true;
        if (fd != signal_fd_ && (events & (EPOLLHUP | EPOLLERR)) != 0) came.hung_up = true;
      }
      return came;
    }
    ::close(epoll_fd_);
    epoll_fd_ = -2;
  }
  const int output = owner_.output_fd();
  pollfd watched[3] = {{signal_fd_, POLLIN, 0},
                       {terminal_fd_, static_cast<short>(owner_.reads_keys() ? POLLIN : 0), 0},
                       {output, static_cast<short>(writable ? POLLOUT : 0), 0}};
  if (ppoll(watched, output >= 0 ? 3 : 2, &timeout, nullptr) < 0) {
    came.interrupted = errno == EINTR;
    if (came.interrupted) return came;
    throw std::system_error(errno, std::generic_category(), "ppoll");
  }
  came.signals = watched[0].revents != 0;
  came.keys = (watched[1].revents & POLLIN) != 0;
  came.writable = output >= 0 && (watched[2].revents & POLLOUT) != 0;
  came.hung_up = ((watched[1].revents | (output >= 0 ? watched[2].revents : 0)) & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return came;
}

void event_wait::wait_until(time_point deadline) {
  for (bool first = true;; first = false) {
    last_look_ = std::chrono::steady_clock::now();
    if (!first && last_look_ >= deadline) return;
    // The terminal's output that waits for a time, or for the program to
    // sleep (a frame held back), goes out now.
    terminal_events::output_need need = owner_.output_needs();
    if ((need.before_sleep && deadline > last_look_) || need.at <= last_look_) {
      owner_.send_output();
      need = owner_.output_needs();
    }
    // The terminal is watched for a hang-up also while its keys are not
    // read.
    const readiness came = wait_for(std::min(deadline, need.at), need.when_writable);
    // While keys flow in, as from a paste, every step looks: each read then
    // takes the few that came since the last, and the keyboard buffer
    // drops no more of them than it would with keys read one by one.
    keys_flowing_ = came.keys;
    if (came.interrupted) continue;
    if (came.signals) act_on_signals();
    if (came.writable) owner_.send_output();
    // After a stop, the terminal may have gone to another process group.
    if (came.keys) {
      if (owner_.reads_keys()) read_keys();
    } else if (came.hung_up) {
      throw ended_from_outside{SIGHUP};
    }
  }
}

void event_wait::finish_output(std::chrono::milliseconds patience) {
  wait_for_output(std::chrono::steady_clock::now() + patience, false);
}

bool event_wait::wait_for_output(time_point give_up, bool return_on_signal) {
  for (;;) {
    terminal_events::output_need need = owner_.output_needs();
    const time_point now = std::chrono::steady_clock::now();
    if (need.before_sleep || need.at <= now) {
      owner_.send_output();
      need = owner_.output_needs();
    }
    if (!need.when_writable && need.at == time_point::max()) return false;  // all gone
    if (now >= give_up) return false;
    const readiness came = wait_for(std::min(give_up, need.at), need.when_writable);
    if (came.signals) {
      if (return_on_signal) return true;
      act_on_signals();
    }
    if (came.writable) owner_.send_output();
    if (came.hung_up && !came.keys) return false;  // no one takes the output any more
  }
}

void event_wait::act_on_signals() {
  // All that came is read before anything is done: a stop followed by a
  // continue does not stop the program. What comes while it is stopped is
  // read once it goes on.
  int stop_due = 0;
  for (;;) {
    unsigned char signals[SIGNALS_AT_ONCE];
    note_signals_read();
    const ssize_t got = ::read(signal_fd_, signals, sizeof signals);
    if (got > 0) {
      const outside_plan plan = plan_for(std::span<const unsigned char>(signals, static_cast<std::size_t>(got)));
      if (plan.end_signal != 0) throw ended_from_outside{plan.end_signal};
      if (plan.stop_signal != 0) {
        stop_due = plan.stop_signal;
      } else if (plan.resume) {
        stop_due = 0;
        owner_.resume();
      } else if (plan.resize) {
        owner_.resized();
      }
      continue;
    }
    if (stop_due == 0) return;
    // The terminal is given back before the stop, its bytes written as the
    // terminal takes them, within a second; a signal that comes meanwhile
    // is read first (an ending one ends the program, a continue calls the
    // stop off).
    owner_.give_back();
    if (wait_for_output(std::chrono::steady_clock::now() + GIVE_BACK_PATIENCE, true)) continue;
    owner_.stop(stop_due);
    stop_due = 0;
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
