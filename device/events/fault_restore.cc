#include "device/events/fault_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>

#include "device/terminal/terminal_restore.h"

namespace chaser {
namespace {

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The handler's own stack: a stack overflow leaves none to run it on. Big
// enough for the handler, and for a sanitizer's handler that takes the
// fault after it.
constexpr std::size_t FAULT_STACK_BYTES = 64 * 1024;
alignas(16) unsigned char fault_stack[FAULT_STACK_BYTES];

// Each filled in before its handler is installed, and read by the handler
// only.
struct sigaction before_us[NSIG];

// Whether the fault comes again once the handler returns: one the kernel
// raised (a positive si_code) for an instruction that runs again, a bad
// access, a division or an instruction it cannot take. Not a signal sent
// (kill, raise, abort: si_code 0 or less), nor one the kernel raises and
// then goes past: SIGSYS from a filter of system calls, whose call returns
// at once, SIGTRAP after a breakpoint or a step, SIGBUS for a memory error
// found outside any access.
bool comes_again(int number, const siginfo_t* info) {
  if (info == nullptr || info->si_code <= 0) return false;
  if (number == SIGBUS) return info->si_code != BUS_MCEERR_AO;
  return number == SIGSEGV || number == SIGFPE || number == SIGILL;
}

// Whether the program's parent had the signal ignored.
bool ignored_before(int number) {
  return (before_us[number].sa_flags & SA_SIGINFO) == 0 && before_us[number].sa_handler == SIG_IGN;
}

void on_fault(int number, siginfo_t* info, void*) {
  std::atomic_signal_fence(std::memory_order_acquire);
  // Sent by another process to a program whose parent had it ignored, the
  // signal stays ignored, as an ending signal does (signals.h). The
  // program's own (abort, raise) and the kernel's, which the kernel does
  // not let a program ignore, end it all the same.
  const bool sent_by_another = info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
  if (sent_by_another && ignored_before(number)) return;
  restore_terminal_now();
  // The action from before, the default one as a rule and where it ignored
  // the signal, then takes the signal as it would have: a fault that comes
  // again is seen by it itself; any other is raised again, and taken once
  // this handler has returned and unblocked it, so that the program never
  // runs on.
  struct sigaction then = before_us[number];
  if (ignored_before(number)) then.sa_handler = SIG_DFL;
  sigaction(number, &then, nullptr);
  if (!comes_again(number, info)) raise(number);
}

// Keeps a stack another part of the program (a sanitizer) set up, when it
// is big enough.
void give_the_handler_a_stack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
      current.ss_size >= FAULT_STACK_BYTES) {
    return;
  }
  stack_t own{};
  own.ss_sp = fault_stack;
  own.ss_size = sizeof fault_stack;
  sigaltstack(&own, nullptr);
}

}  // namespace

void restore_terminal_on_faults() {
  give_the_handler_a_stack();
  for (const int number : FAULT_SIGNALS) {
    sigaction(number, nullptr, &before_us[number]);
    std::atomic_signal_fence(std::memory_order_release);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(number, &action, nullptr);
  }
}

}  // namespace chaser
