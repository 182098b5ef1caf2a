#include "device/events/signal_actions.h"

#include <unistd.h>

#include <span>

#include "device/events/ending_signal.h"
#include "device/events/job_control.h"
#include "device/events/signal_plan.h"
#include "device/events/signal_routing.h"

namespace chaser {
namespace {

constexpr std::size_t SIGNALS_AT_ONCE = 64;

}  // namespace

void act_on_signals(int signal_fd, terminal_events& owner, const give_back_wait& wait_for_give_back) {
  // What comes while the program is stopped is read once it goes on.
  int stop_due = 0;
  for (;;) {
    unsigned char signals[SIGNALS_AT_ONCE];
    note_signals_read();
    const ssize_t got = ::read(signal_fd, signals, sizeof signals);
    if (got > 0) {
      const outside_plan plan = plan_for(std::span<const unsigned char>(signals, static_cast<std::size_t>(got)));
      if (plan.end_signal != 0) throw ended_from_outside{plan.end_signal};
      // In an orphaned process group the kernel drops a stop: so does the
      // program.
      const bool stops = plan.stop_signal != 0 && !stop_would_be_ignored();
      if (stops) {
        stop_due = plan.stop_signal;
      } else if (plan.resume) {
        stop_due = 0;
        owner.resume();
      } else if (plan.resize) {
        owner.resized();
      }
      continue;
    }
    if (stop_due == 0) return;
    // The terminal is given back before the stop, its bytes written as the
    // terminal takes them; a signal that comes meanwhile is read first (an
    // ending one ends the program, a continue calls the stop off).
    owner.give_back();
    if (wait_for_give_back(std::chrono::steady_clock::now() + GIVE_BACK_PATIENCE)) continue;
    owner.stop(stop_due);
    stop_due = 0;
  }
}

}  // namespace chaser
