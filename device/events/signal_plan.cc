/*
 * Sorts signal numbers into requests and folds a batch of them into one plan. plan_for() asks
 * request_of() about each number in turn and keeps nothing between calls, so a continue clears a
 * stop here only when both are in the same batch.
 */
#include "device/events/signal_plan.h"

#include <algorithm>
#include <csignal>
#include <iterator>

namespace chaser {
namespace {

// The signals whose default action ends the program, besides the real-time
// signals and those of a fault.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                  SIGIO,   SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR};
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool among(const auto& list, int number) {
  return std::find(std::begin(list), std::end(list), number) != std::end(list);
}

}  // namespace

signal_request request_of(int number) {
  if (number == SIGCONT) return signal_request::resume;
  if (number == SIGWINCH) return signal_request::resize;
  if (among(STOP_SIGNALS, number)) return signal_request::stop;
  if (among(ENDING_SIGNALS, number)) return signal_request::end;
  // glibc settles SIGRTMIN and SIGRTMAX at run time, so they cannot stand in the constexpr list
  // above.
  if (number >= SIGRTMIN && number <= SIGRTMAX) return signal_request::end;
  return signal_request::none;
}

outside_plan plan_for(std::span<const unsigned char> signals) {
  outside_plan plan;
  for (const unsigned char number : signals) {
    switch (request_of(number)) {
      case signal_request::end:
        plan.end_signal = number;
        return plan;
      case signal_request::stop:
        plan.stop_signal = number;
        break;
      case signal_request::resume:
        // SIGTSTP then SIGCONT leaves stop_signal 0 and resume true; SIGCONT then SIGTSTP leaves
        // both set, and the caller chooses between them.
        plan.stop_signal = 0;
        plan.resume = true;
        break;
      case signal_request::resize:
        plan.resize = true;
        break;
      case signal_request::none:
        break;
    }
  }
  return plan;
}

}  // namespace chaser
