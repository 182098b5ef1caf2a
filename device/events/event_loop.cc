#include "device/events/event_loop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "device/events/job_control.h"

namespace chaser {
void event_loop::look_between_steps() {
  if (!signal_may_have_come() && !keys_flowing_ && --calls_before_clock_ > 0) return;
  calls_before_clock_ = CLOCK_EVERY_CALLS;
  const time_point now = std::chrono::steady_clock::now();
  if (signal_may_have_come() || keys_flowing_ || now - last_look_ >= LOOK_INTERVAL) wait_until(now);
}

void event_loop::wait_until(time_point deadline) {
  for (bool first = true;; first = false) {
    const time_point now = std::chrono::steady_clock::now();
    last_look_ = now;
    if (!first && now >= deadline) return;
    send_due_output(now, deadline > now);
    const terminal_events::output_need need = owner_.output_needs();
    // The terminal is watched for a hang-up also while its keys are not
    // read.
    const event_poller::readiness came =
        poller_.wait(std::min(deadline, need.at), {owner_.reads_keys(), owner_.output_fd(), need.when_writable});
    // While keys flow in, as from a paste, every step looks: each read then
    // takes the few that came since the last, and the keyboard buffer
    // drops no more of them than it would with keys read one by one.
    keys_flowing_ = came.keys;
    if (came.interrupted) continue;
    if (came.signals) on_signals();
    if (came.writable) on_writable();
    // After a stop, the terminal may have gone to another process group.
    if (came.keys && owner_.reads_keys()) {
      on_keys();
    } else if (came.hung_up && !came.keys) {
      on_hang_up();
    }
    check_terminal();
  }
}

void event_loop::send_due_output(time_point now, bool sleeping) {
  // The output that waits for a time, or for the program to sleep (a frame
  // pending), goes out now.
  const terminal_events::output_need need = owner_.output_needs();
  if ((need.before_sleep && sleeping) || need.at <= now) {
    owner_.send_output();
    check_terminal();
  }
}

void event_loop::check_terminal() {
  if (owner_.gone()) on_hang_up();
  if (const int stop = stop_for_lost_terminal()) stop_program(take_signals(stop));
}

void event_loop::on_signals() { stop_program(take_signals(0)); }

int event_loop::take_signals(int stop) {
  // What comes while the program is stopped is read once it goes on.
  while (const std::optional<signal_batch> batch = read_signal_batch(signal_fd_)) {
    if (batch->end_signal != 0) throw ended_from_outside{batch->end_signal};
    // In an orphaned process group the kernel drops a stop: so does the
    // program.
    if (batch->stop_signal != 0 && !stop_would_be_ignored()) {
      stop = batch->stop_signal;
    } else if (batch->resume) {
      stop = 0;
      owner_.take_again();
    } else if (batch->resize) {
      owner_.resized();
    }
  }
  // Taking the terminal again may have found it another's.
  if (const int lost = stop_for_lost_terminal()) stop = lost;
  return stop;
}

int event_loop::stop_for_lost_terminal() {
  // Where SIGTTIN was ignored at the start, or is not routed, the kernel
  // would not stop the program either.
  const bool stops =
      owner_.lost_to_another_group() && signals_routed() && !ignored_at_start(SIGTTIN) && !stop_would_be_ignored();
  return stops ? SIGTTIN : 0;
}

void event_loop::stop_program(int stop) {
  while (stop != 0) {
    // The terminal is given back before the stop, its bytes written as the
    // terminal takes them; a signal that comes meanwhile is read first (an
    // ending one ends the program, a continue calls the stop off).
    owner_.give_back_for_stop();
    if (let_out_give_back()) {
      stop_(stop);
      stop = 0;
    }
    stop = take_signals(stop);
  }
}

bool event_loop::let_out_give_back() {
  return let_output_out(std::chrono::steady_clock::now() + GIVE_BACK_PATIENCE) != output_end::signal;
}

void event_loop::finish_output(std::chrono::milliseconds patience) {
  const time_point deadline = std::chrono::steady_clock::now() + patience;
  while (let_output_out(deadline) == output_end::signal) on_signals();
}

event_loop::output_end event_loop::let_output_out(time_point deadline) {
  for (;;) {
    const time_point now = std::chrono::steady_clock::now();
    terminal_events::output_need need = owner_.output_needs();
    if (need.before_sleep || need.at <= now) {
      owner_.send_output();
      need = owner_.output_needs();
    }
    // No one takes the output any more.
    if (owner_.gone()) return output_end::hung_up;
    if (!need.when_writable && need.at == time_point::max()) return output_end::gone;
    if (now >= deadline) return output_end::deadline;
    const event_poller::readiness came =
        poller_.wait(std::min(deadline, need.at), {false, owner_.output_fd(), need.when_writable});
    if (came.signals) return output_end::signal;
    if (came.writable) owner_.send_output();
    if (came.hung_up) return output_end::hung_up;
  }
}

}  // namespace chaser
