#include "device/events/outside_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "device/terminal/terminal_restore.h"

namespace chaser {
namespace {

// The signals whose default action ends the program, besides those of a
// fault.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                  SIGIO,   SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR};
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

int event_pipe[2] = {-1, -1};
bool ignored_at_start[NSIG];
volatile std::sig_atomic_t cut_fd = -1;
int null_fd = -1;
volatile std::sig_atomic_t continues = 0;  // SIGCONTs handled so far
std::sig_atomic_t continues_when_read = 0;
volatile std::sig_atomic_t signal_came = 0;

struct sigaction fault_before[NSIG];

void on_signal(int number) {
  const int saved_errno = errno;
  if (number == SIGCONT) continues = continues + 1;
  if (request_of(number) == signal_request::end && cut_fd >= 0 && null_fd >= 0) dup2(null_fd, cut_fd);
  signal_came = 1;
  const unsigned char byte = static_cast<unsigned char>(number);
  // A pipe full of signals not yet read drops this one; the ones read
  // will have the program act.
  [[maybe_unused]] const ssize_t wrote = write(event_pipe[1], &byte, 1);
  errno = saved_errno;
}

void on_fault(int number) {
  restore_terminal_now();
  // The action from before, the default one as a rule, takes the signal
  // once this handler returns: raised again for a signal sent, the faulting
  // instruction run again for a real fault.
  sigaction(number, &fault_before[number], nullptr);
  raise(number);
}

void route(int number, bool even_if_ignored) {
  struct sigaction before {};
  sigaction(number, nullptr, &before);
  ignored_at_start[number] = before.sa_handler == SIG_IGN;
  if (ignored_at_start[number] && !even_if_ignored) return;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // A read or a write the signal cuts short goes on; the wait sees the
  // signal in the pipe whatever. The terminal's stops are the exception: a
  // process in the background that sets the terminal's modes is sent
  // SIGTTOU, and were the call restarted it would be sent it again and
  // again.
  const bool terminal_stop = number == SIGTTIN || number == SIGTTOU;
  action.sa_flags = terminal_stop ? 0 : SA_RESTART;
  sigaction(number, &action, nullptr);
}

}  // namespace

signal_request request_of(int number) {
  if (number == SIGCONT) return signal_request::resume;
  if (number == SIGWINCH) return signal_request::resize;
  if (std::find(std::begin(STOP_SIGNALS), std::end(STOP_SIGNALS), number) != std::end(STOP_SIGNALS)) {
    return signal_request::stop;
  }
  if (std::find(std::begin(ENDING_SIGNALS), std::end(ENDING_SIGNALS), number) != std::end(ENDING_SIGNALS)) {
    return signal_request::end;
  }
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

void route_signals() {
  if (pipe2(event_pipe, O_CLOEXEC | O_NONBLOCK) != 0) event_pipe[0] = event_pipe[1] = -1;
  null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (const int number : ENDING_SIGNALS) route(number, false);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) route(number, false);
  for (const int number : STOP_SIGNALS) route(number, false);
  route(SIGCONT, true);  // the program goes on whatever; the screen must come back
  route(SIGWINCH, false);
  for (const int number : FAULT_SIGNALS) {
    struct sigaction action {};
    action.sa_handler = on_fault;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, &fault_before[number]);
  }
}

int signal_events_fd() { return event_pipe[0]; }

void cut_output_on_end(int output_fd) { cut_fd = output_fd; }

bool signals_may_wait() { return signal_came != 0; }

void note_signals_read() {
  signal_came = 0;
  continues_when_read = continues;
}

void stop_by(int number) {
  // Giving the terminal back takes a moment, in which a continue may come.
  if (continues != continues_when_read) return;
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  struct sigaction routed {};
  sigaction(number, &stop_default, &routed);
  const std::sig_atomic_t continues_before = continues;
  raise(number);
  if (continues == continues_before) raise(SIGSTOP);
  sigaction(number, &routed, nullptr);
}

int end_by_signal(int number) {
  if (number > 0 && number < NSIG && !ignored_at_start[number]) {
    struct sigaction ending {};
    ending.sa_handler = SIG_DFL;
    sigemptyset(&ending.sa_mask);
    sigaction(number, &ending, nullptr);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
  }
  return 128 + number;
}

}  // namespace chaser
