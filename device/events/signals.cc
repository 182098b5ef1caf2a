#include "device/events/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "device/call_log.h"
#include "device/events/fault_restore.h"
#include "device/terminal/bounded_write.h"

namespace chaser {
namespace {

// The signals whose default action ends the program, besides the real-time
// signals and those of a fault.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                  SIGIO,   SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR};
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

constexpr std::size_t SIGNALS_AT_ONCE = 64;

bool among(const auto& list, int number) {
  return std::find(std::begin(list), std::end(list), number) != std::end(list);
}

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

// 0, or the errno of the sigaction() that failed.
int route(int number, bool even_if_ignored) {
  struct sigaction before {};
  if (sigaction(number, nullptr, &before) != 0) return errno;
  ignored[number] = before.sa_handler == SIG_IGN;
  if (ignored[number] && !even_if_ignored) return 0;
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
  return sigaction(number, &action, nullptr) != 0 ? errno : 0;
}

}  // namespace

signal_request request_of(int number) {
  if (number == SIGCONT) return signal_request::resume;
  if (number == SIGWINCH) return signal_request::resize;
  if (among(STOP_SIGNALS, number)) return signal_request::stop;
  if (among(ENDING_SIGNALS, number)) return signal_request::end;
  if (number >= SIGRTMIN && number <= SIGRTMAX) return signal_request::end;
  return signal_request::none;
}

signal_batch batch_request(std::span<const unsigned char> signals) {
  signal_batch plan;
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
    if (request_of(number) == signal_request::none) continue;
    if (const int failure = route(number, number == SIGCONT || number == WRITE_BOUND_SIGNAL)) return failure;
  }
  sigset_t bound{};
  sigemptyset(&bound);
  sigaddset(&bound, WRITE_BOUND_SIGNAL);
  if (sigprocmask(SIG_UNBLOCK, &bound, nullptr) != 0) return errno;
  restore_terminal_on_faults();
  routed = true;
  return 0;
}

bool signals_routed() { return routed; }

bool ignored_at_start(int number) { return number > 0 && number < NSIG && ignored[number]; }

int signal_events_fd() { return pipe_output; }

bool signal_may_have_come() { return signal_came.load(std::memory_order_relaxed); }

std::optional<signal_batch> read_signal_batch(int signal_fd) {
  signal_came.store(false, std::memory_order_relaxed);
  continues_when_read = continues.load(std::memory_order_relaxed);
  unsigned char signals[SIGNALS_AT_ONCE];
  const ssize_t got = ::read(signal_fd, signals, sizeof signals);
  if (got <= 0) return std::nullopt;
  return batch_request(std::span<const unsigned char>(signals, static_cast<std::size_t>(got)));
}

void stop_process(int number) {
  if (continues.load(std::memory_order_relaxed) != continues_when_read) return;
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  struct sigaction routed_action {};
  // Without the default action the program cannot stop: it runs on.
  if (sigaction(number, &stop_default, &routed_action) != 0) {
    log_failed_call("sigaction", errno);
    return;
  }
  // The program stops before raise() returns, and goes on once continued;
  // where the kernel drops the stop, raise() returns at once.
  raise(number);
  if (sigaction(number, &routed_action, nullptr) != 0) log_failed_call("sigaction", errno);
}

int end_by_signal(int number) {
  if (number > 0 && number < NSIG && !ignored_at_start(number)) {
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
