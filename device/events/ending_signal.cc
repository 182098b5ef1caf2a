/*
 * Gives a signal its default action and raises it, or returns an exit status where the program
 * outlives that.
 */
#include "device/events/ending_signal.h"

#include <csignal>

#include "device/events/signal_routing.h"

namespace chaser {

int end_by_signal(int number) {
  if (number > 0 && number < NSIG && !ignored_at_start(number)) {
    struct sigaction ending {};
    ending.sa_handler = SIG_DFL;
    sigemptyset(&ending.sa_mask);
    sigaction(number, &ending, nullptr);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, number);
    // A blocked signal would only stay pending after raise().
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
  }
  return 128 + number;
}

}  // namespace chaser
