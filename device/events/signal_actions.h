// The signals that came, acted on in the program's normal flow, in the order
// they came: a batch is all that waits in the pipe of signal numbers
// (signal_routing.h), read as a whole before anything is done
// (plan_for(), signal_plan.h).
#pragma once

#include <chrono>
#include <functional>

#include "device/events/terminal_events.h"

namespace chaser {

// How long the bytes that give the terminal back for a stop are waited
// for, before the program stops all the same.
inline constexpr std::chrono::seconds GIVE_BACK_PATIENCE{1};

// Waits until the owner's output has gone or the time given, and returns
// true as soon as a signal comes meanwhile, leaving it unread.
using give_back_wait = std::function<bool(std::chrono::steady_clock::time_point)>;

// Reads every batch of signal numbers from signal_fd and acts on it: an
// ending signal throws ended_from_outside; a stop the kernel would not drop
// (stop_would_be_ignored(), job_control.h) has the owner give the terminal
// back, waits for those bytes (wait_for_give_back, for GIVE_BACK_PATIENCE at
// most) and has the owner stop the program, unless a signal came
// meanwhile: then that batch is read first, and a continue in it, or in any
// later batch before the stop, calls the stop off. A continue has the
// owner take the terminal again, a resize has it draw the screen again.
// Returns once the pipe is empty and no stop is due.
void act_on_signals(int signal_fd, terminal_events& owner, const give_back_wait& wait_for_give_back);

}  // namespace chaser
