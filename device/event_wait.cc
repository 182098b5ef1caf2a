#include "device/event_wait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <system_error>

#include "device/outside_events.h"

namespace chaser {
namespace {
constexpr std::size_t READ_CHUNK = 1024;
constexpr std::size_t SIGNALS_AT_ONCE = 64;
}  // namespace

void event_wait::look_now_and_then() {
  const time_point now = std::chrono::steady_clock::now();
  if (signals_may_wait() || keys_flowing_ || now - last_look_ >= LOOK_INTERVAL) wait_until(now);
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
    // A hang-up is told without being asked for: the terminal is watched
    // for it also while its keys are not read.
    pollfd watched[2] = {{signal_fd_, POLLIN, 0},
                         {terminal_fd_, static_cast<short>(owner_.reads_keys() ? POLLIN : 0), 0}};
    const int ready = ppoll(watched, 2, &timeout, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "ppoll");
    }
    // While keys flow in, as from a paste, every step looks: each read then
    // takes the few that came since the last, and the keyboard buffer
    // drops no more of them than it would with keys read one by one.
    keys_flowing_ = (watched[1].revents & POLLIN) != 0;
    if (ready == 0) return;  // the deadline has come
    if (watched[0].revents != 0) act_on_signals();
    // After a stop, the terminal may have gone to another process group.
    if ((watched[1].revents & POLLIN) != 0) {
      if (owner_.reads_keys()) read_keys();
    } else if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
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
