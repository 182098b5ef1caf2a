#include "device/events/fault_restore.h"

#include <atomic>
#include <csignal>

#include "device/terminal/terminal_restore.h"

namespace chaser {
namespace {

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Each filled in before its handler is installed, and read by the handler
// only.
struct sigaction before_us[NSIG];

void on_fault(int number) {
  std::atomic_signal_fence(std::memory_order_acquire);
  restore_terminal_now();
  // The action from before, the default one as a rule, takes the signal
  // once this handler returns: raised again for a signal sent, the faulting
  // instruction run again for a real fault.
  sigaction(number, &before_us[number], nullptr);
  raise(number);
}

}  // namespace

void restore_terminal_on_faults() {
  for (const int number : FAULT_SIGNALS) {
    sigaction(number, nullptr, &before_us[number]);
    std::atomic_signal_fence(std::memory_order_release);
    struct sigaction action {};
    action.sa_handler = on_fault;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
}

}  // namespace chaser
