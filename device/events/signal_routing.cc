#include "device/events/signal_routing.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "device/events/fault_restore.h"
#include "device/events/signal_plan.h"

namespace chaser {
namespace {

// What the handler reads and writes is lock-free, so that it may be read
// and written from a handler at any moment.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<int> pipe_input{-1};
std::atomic<unsigned> continues{0};  // SIGCONTs handled so far
std::atomic<bool> signal_came{false};
std::atomic<bool> bound_signal_ignored{false};  // WRITE_BOUND_SIGNAL ignored at the start

// Normal flow only.
int pipe_output = -1;
bool routed = false;
bool ignored[NSIG];
unsigned continues_when_read = 0;

void on_signal(int number, siginfo_t* info, void*) {
  // The timer that bounds a blocking write only cuts the write short; the
  // signal sent by another is still ignored where it was at the start.
  if (number == WRITE_BOUND_SIGNAL &&
      ((info != nullptr && info->si_code == SI_TIMER) || bound_signal_ignored.load(std::memory_order_relaxed))) {
    return;
  }
  const int saved_errno = errno;
  if (number == SIGCONT) continues.fetch_add(1, std::memory_order_relaxed);
  signal_came.store(true, std::memory_order_relaxed);
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t wrote = write(pipe_input.load(std::memory_order_relaxed), &byte, 1);
  errno = saved_errno;
}

void route(int number, bool even_if_ignored) {
  struct sigaction before {};
  sigaction(number, nullptr, &before);
  ignored[number] = before.sa_handler == SIG_IGN;
  if (ignored[number] && !even_if_ignored) return;
  if (number == WRITE_BOUND_SIGNAL) bound_signal_ignored.store(ignored[number]);
  struct sigaction action {};
  action.sa_sigaction = on_signal;
  sigemptyset(&action.sa_mask);
  // A read or a write the signal cuts short goes on; the wait sees the
  // signal in the pipe whatever. The terminal's stops are the exception: a
  // read or a write of the terminal in the background is sent one, and were
  // the call restarted it would be sent it again and again; so is the
  // signal that bounds a blocking write, which is there to cut it short.
  const bool cuts_short = number == SIGTTIN || number == SIGTTOU || number == WRITE_BOUND_SIGNAL;
  action.sa_flags = SA_SIGINFO | (cuts_short ? 0 : SA_RESTART);
  sigaction(number, &action, nullptr);
}

}  // namespace

int route_signals() {
  int ends[2] = {-1, -1};
  // Without the pipe a handler could not tell the wait: the signals are
  // left at their default action, and the caller does not start.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  pipe_output = ends[0];
  pipe_input.store(ends[1]);  // sequentially consistent: before any handler is installed
  // The bound of a blocking write needs its timer's signal whatever the
  // program inherited: routed even if ignored, and let through if blocked.
  for (int number = 1; number < NSIG; ++number) {
    if (request_of(number) != signal_request::none) {
      route(number, number == SIGCONT || number == WRITE_BOUND_SIGNAL);
    }
  }
  sigset_t bound{};
  sigemptyset(&bound);
  sigaddset(&bound, WRITE_BOUND_SIGNAL);
  sigprocmask(SIG_UNBLOCK, &bound, nullptr);
  restore_terminal_on_faults();
  routed = true;
  return 0;
}

bool signals_routed() { return routed; }

int signal_events_fd() { return pipe_output; }

bool signal_may_have_come() { return signal_came.load(std::memory_order_relaxed); }

void note_signals_read() {
  signal_came.store(false, std::memory_order_relaxed);
  continues_when_read = continues.load(std::memory_order_relaxed);
}

bool continued_since_read() { return continues.load(std::memory_order_relaxed) != continues_when_read; }

bool ignored_at_start(int number) { return number > 0 && number < NSIG && ignored[number]; }

}  // namespace chaser
