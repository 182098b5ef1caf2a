// What the signals sent to the program ask of it: each signal on its own,
// and a batch of them, read in the order they came, as a whole.
#pragma once

#include <span>

namespace chaser {

// What a signal asks of the program. end for every signal whose default
// action ends the program, but for those of a fault (fault_restore.h) and
// those SIGCONT, SIGWINCH and the stops stand apart from; none for the
// signals the program leaves alone (SIGCHLD, SIGURG, SIGKILL, SIGSTOP, the
// faults, ...).
enum class signal_request { none, end, stop, resume, resize };
signal_request request_of(int number);

// What a batch of signals, read in the order they came, asks of the
// program once all are read: the first ending signal ends it whatever
// follows; a stop is asked only when no continue came after it (whether
// the kernel would drop it is for the caller to ask); a continue takes the
// terminal again; a resize draws the whole screen again. Looks at nothing
// but signals.
struct outside_plan {
  int end_signal = 0;   // 0: none
  int stop_signal = 0;  // 0: none; else SIGTSTP, SIGTTIN or SIGTTOU
  bool resume = false;
  bool resize = false;
};
outside_plan plan_for(std::span<const unsigned char> signals);

}  // namespace chaser
