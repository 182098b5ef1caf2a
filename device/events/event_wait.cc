#include "device/events/event_wait.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "device/events/job_control.h"

namespace chaser {
namespace {

constexpr std::size_t READ_CHUNK = 1024;

}  // namespace

void event_wait::look_now_and_then() {
  if (!signal_may_have_come() && !keys_flowing_ && --calls_before_clock_ > 0) return;
  calls_before_clock_ = CLOCK_EVERY_CALLS;
  const time_point now = std::chrono::steady_clock::now();
  if (signal_may_have_come() || keys_flowing_ || now - last_look_ >= LOOK_INTERVAL) wait_until(now);
}

void event_wait::wait_until(time_point deadline) { wait(deadline, {}); }

void event_wait::finish_output(std::chrono::milliseconds patience) {
  wait(std::chrono::steady_clock::now() + patience, {.until_output_gone = true});
}

bool event_wait::wait(time_point deadline, purpose what) {
  for (bool first = true;; first = false) {
    const time_point now = std::chrono::steady_clock::now();
    if (!what.until_output_gone) last_look_ = now;
    if (!first && now >= deadline) return false;
    // The terminal's output that waits for a time, or for the program to
    // sleep (a frame pending), goes out now.
    terminal_events::output_need need = owner_.output_needs();
    if ((need.before_sleep && (deadline > now || what.until_output_gone)) || need.at <= now) {
      owner_.send_output();
      need = owner_.output_needs();
      if (stopped_for_taken_terminal(what)) continue;
    }
    if (what.until_output_gone && !need.when_writable && need.at == time_point::max()) return false;  // all gone
    if (what.until_output_gone && now >= deadline) return false;
    // The terminal is watched for a hang-up also while its keys are not
    // read.
    const event_poller::readiness came =
        poller_.wait(std::min(deadline, need.at), {owner_.reads_keys(), owner_.output_fd(), need.when_writable});
    // While keys flow in, as from a paste, every step looks: each read then
    // takes the few that came since the last, and the keyboard buffer
    // drops no more of them than it would with keys read one by one.
    if (!what.until_output_gone) keys_flowing_ = came.keys;
    if (came.interrupted) continue;
    if (came.signals) {
      if (what.return_on_signal) return true;
      act_on_signals();
    }
    if (came.writable) owner_.send_output();
    // After a stop, the terminal may have gone to another process group.
    if (came.keys && owner_.reads_keys()) {
      read_keys();
    } else if (came.hung_up && !came.keys) {
      // While the light runs, a hang-up ends the program; for the last
      // output, no one takes it any more.
      if (what.until_output_gone) return false;
      throw ended_from_outside{SIGHUP};
    }
    stopped_for_taken_terminal(what);
  }
}

bool event_wait::stopped_for_taken_terminal(purpose what) {
  // A stop's give-back (return_on_signal) has given the terminal back
  // already.
  if (what.return_on_signal) return false;
  const int stop = stop_for_taken_terminal();
  if (stop != 0) act_on_signals(stop);
  return stop != 0;
}

int event_wait::stop_for_taken_terminal() {
  // Where SIGTTIN was ignored at the start, or is not routed, the kernel
  // would not stop the program either.
  const bool stops =
      owner_.terminal_taken() && signals_routed() && !ignored_at_start(SIGTTIN) && !stop_would_be_ignored();
  return stops ? SIGTTIN : 0;
}

void event_wait::act_on_signals(int stop_due) {
  // What comes while the program is stopped is read once it goes on.
  for (;;) {
    if (const std::optional<outside_plan> plan = read_signals(signal_fd_)) {
      if (plan->end_signal != 0) throw ended_from_outside{plan->end_signal};
      // In an orphaned process group the kernel drops a stop: so does the
      // program.
      if (plan->stop_signal != 0 && !stop_would_be_ignored()) {
        stop_due = plan->stop_signal;
      } else if (plan->resume) {
        stop_due = 0;
        owner_.resume();
      } else if (plan->resize) {
        owner_.resized();
      }
      continue;
    }
    // Taking the terminal again may have found it another's.
    if (const int stop = stop_for_taken_terminal()) stop_due = stop;
    if (stop_due == 0) return;
    // The terminal is given back before the stop, its bytes written as the
    // terminal takes them; a signal that comes meanwhile is read first.
    owner_.give_back();
    if (wait(std::chrono::steady_clock::now() + GIVE_BACK_PATIENCE, {true, true})) continue;
    stop_(stop_due);
    stop_due = 0;
  }
}

void event_wait::read_keys() {
  unsigned char chunk[READ_CHUNK];
  const ssize_t got = ::read(terminal_fd_, chunk, sizeof chunk);
  if (got > 0) {
    keys_.arrived(std::span<const unsigned char>(chunk, static_cast<std::size_t>(got)), read_time_());
    return;
  }
  const int failure = got < 0 ? errno : 0;
  if (failure == EAGAIN) return;
  // In the background the kernel refuses the read: it sends SIGTTIN, which
  // cuts the read short, or, where the program's group cannot be stopped,
  // fails it with EIO. Either goes back to the wait, the signal with it.
  if (failure == EINTR || failure == EIO) {
    owner_.read_refused();
    if (failure == EINTR || !owner_.reads_keys()) return;
  }
  // In raw mode a terminal reads no end of file, and fails a read of the
  // program in its foreground only once it has hung up.
  throw ended_from_outside{SIGHUP};
}

}  // namespace chaser
