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

// Normal flow only.
int pipe_output = -1;
bool routed = false;
bool ignored[NSIG];
unsigned continues_when_read = 0;

void on_signal(int number) {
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

void route_signals() {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
  pipe_output = ends[0];
  pipe_input.store(ends[1]);  // sequentially consistent: before any handler is installed
  for (int number = 1; number < NSIG; ++number) {
    if (request_of(number) != signal_request::none) route(number, number == SIGCONT);
  }
  restore_terminal_on_faults();
  routed = true;
}

bool signals_routed() { return routed; }

int signal_events_fd() { return pipe_output; }

bool signals_may_wait() { return signal_came.load(std::memory_order_relaxed); }

void note_signals_read() {
  signal_came.store(false, std::memory_order_relaxed);
  continues_when_read = continues.load(std::memory_order_relaxed);
}

bool continued_since_read() { return continues.load(std::memory_order_relaxed) != continues_when_read; }

bool ignored_at_start(int number) { return number > 0 && number < NSIG && ignored[number]; }

}  // namespace chaser
