#include "device/outside_events.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace chaser {
namespace {

volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t keys_came = 0;
volatile std::sig_atomic_t terminal_held = 0;

int watched_terminal = -1;
volatile std::sig_atomic_t watched_keyboard = -1;  // also read by the fault handler
outside_listener* listener = nullptr;
struct sigaction stop_action {};

// The signals whose default action ends the program, besides those of a
// fault; SIGIO, which also tells of keys, is handled apart.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR};
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// What the fault handler puts back, set once the terminal is taken.
volatile std::sig_atomic_t restore_fd = -1;
termios restore_modes{};
char restore_bytes[256];
std::size_t restore_length = 0;
struct sigaction fault_before[NSIG];

void note_ending(int number) {
  if (ending_signal == 0) ending_signal = number;
}

void note_signal(int number, siginfo_t* info, void*) {
  // Ctrl+C, Ctrl+\ and Ctrl+Z are keys while the program holds the
  // terminal; ncurses lets the terminal make them signals for a moment as
  // it sets its modes one by one. Those signals come from the kernel; the
  // same signals sent with kill come from a process.
  const bool from_keyboard =
      info != nullptr && info->si_code == SI_KERNEL && (number == SIGINT || number == SIGQUIT || number == SIGTSTP);
  if (from_keyboard && terminal_held != 0) return;
  if (number == SIGTSTP) {
    stop_asked = 1;
  } else if (number == SIGCONT) {
    continued = 1;
  } else {
    note_ending(number);
  }
}

// SIGIO comes from the kernel when keys arrive; sent by a process (kill),
// it ends the program as its default action would.
void note_io(int number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) {
    note_ending(number);
  } else {
    keys_came = 1;
  }
}

// Whether the kernel tells of bytes arriving on fd with SIGIO; only
// fcntl(), so that the fault handler may call it too.
void set_async(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, on ? flags | O_ASYNC : flags & ~O_ASYNC);
}

// Only async-signal-safe calls: the program may be anywhere, even inside
// ncurses or malloc.
void restore_after_fault(int number) {
  const int fd = restore_fd;
  restore_fd = -1;  // once, should the restore itself fault
  if (fd >= 0) {
    if (watched_keyboard >= 0) set_async(watched_keyboard, false);
    tcsetattr(fd, TCSANOW, &restore_modes);  // never waits, whatever the terminal
    for (std::size_t done = 0; done < restore_length;) {
      const ssize_t wrote = write(fd, restore_bytes + done, restore_length - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
  }
  // The action from before, the default one as a rule, takes the signal
  // once this handler returns: raised again for a signal sent, the faulting
  // instruction run again for a real fault.
  sigaction(number, &fault_before[number], nullptr);
  raise(number);
}

// Catches number unless it was ignored when the program started.
void catch_signal(int number, bool even_if_ignored) {
  struct sigaction action {};
  action.sa_sigaction = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;  // clock_nanosleep is interrupted all the same
  struct sigaction before {};
  sigaction(number, nullptr, &before);
  if (before.sa_handler == SIG_IGN && !even_if_ignored) return;
  sigaction(number, &action, nullptr);
}

void catch_faults() {
  for (const int number : FAULT_SIGNALS) {
    struct sigaction action {};
    action.sa_handler = restore_after_fault;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, &fault_before[number]);
  }
}

void catch_io() {
  struct sigaction action {};
  action.sa_sigaction = note_io;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGIO, &action, nullptr);
}

// Stops the program as SIGTSTP would have, and returns once it goes on.
void stop_here() {
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  sigaction(SIGTSTP, &stop_default, &stop_action);
  continued = 0;
  raise(SIGTSTP);
  // The kernel drops SIGTSTP in a process group that no shell can resume
  // (an orphaned one); the program stops all the same, as it was asked to.
  if (continued == 0) raise(SIGSTOP);
  sigaction(SIGTSTP, &stop_action, nullptr);
}

bool terminal_hung_up() {
  if (watched_terminal < 0) return false;
  pollfd state{watched_terminal, 0, 0};  // a hang-up is told without asking
  return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

void catch_outside_signals() {
  for (const int number : ENDING_SIGNALS) catch_signal(number, false);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) catch_signal(number, false);
  catch_signal(SIGTSTP, false);
  catch_signal(SIGCONT, true);  // the program goes on whatever; the screen must come back
  catch_io();
  catch_faults();
}

void watch_terminal(int terminal_fd) { watched_terminal = terminal_fd; }

void hold_terminal(bool held) { terminal_held = held ? 1 : 0; }

void watch_keyboard(int keyboard_fd) {
  if (watched_keyboard >= 0) set_async(watched_keyboard, false);
  watched_keyboard = keyboard_fd;
  if (keyboard_fd < 0) return;
  fcntl(keyboard_fd, F_SETOWN, getpid());
  set_async(keyboard_fd, true);
}

void prepare_fault_restore(int terminal_fd, const termios& modes, std::string_view bytes) {
  restore_fd = -1;  // no handler reads a half-written restore
  restore_modes = modes;
  restore_length = std::min(bytes.size(), sizeof restore_bytes);
  if (restore_length != 0) std::memcpy(restore_bytes, bytes.data(), restore_length);  // data() may be null
  restore_fd = terminal_fd;
}

void set_outside_listener(outside_listener* new_listener) { listener = new_listener; }

void act_on_outside_events(bool check_terminal) {
  if (ending_signal != 0) throw ended_from_outside{128 + ending_signal};
  if (stop_asked != 0) {
    stop_asked = 0;
    if (listener != nullptr) listener->before_stop();
    stop_here();
  }
  if (continued != 0) {
    continued = 0;
    if (listener != nullptr) listener->after_continue();
  }
  if (keys_came != 0) {
    keys_came = 0;
    if (listener != nullptr) listener->keys_arrived();
  }
  if (check_terminal && terminal_hung_up()) end_for_lost_terminal();
}

void end_for_lost_terminal() { throw ended_from_outside{128 + SIGHUP}; }

}  // namespace chaser
