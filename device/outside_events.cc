#include "device/outside_events.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace chaser {
namespace {

volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t keys_came = 0;

int watched_terminal = -1;
int watched_keyboard = -1;
outside_listener* listener = nullptr;
struct sigaction stop_action {};

void note_signal(int number) {
  if (number == SIGTSTP) {
    stop_asked = 1;
  } else if (number == SIGCONT) {
    continued = 1;
  } else if (ending_signal == 0) {
    ending_signal = number;
  }
}

// SIGIO comes from the kernel when keys arrive; sent by a process (kill),
// it ends the program as its default action would.
void note_io(int number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) {
    if (ending_signal == 0) ending_signal = number;
  } else {
    keys_came = 1;
  }
}

void catch_io() {
  struct sigaction action {};
  action.sa_sigaction = note_io;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGIO, &action, nullptr);
}

// Whether the kernel tells of bytes arriving on fd with SIGIO.
void set_async(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, on ? flags | O_ASYNC : flags & ~O_ASYNC);
}

// Catches number unless it was ignored when the program started.
void catch_signal(int number, bool even_if_ignored) {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // clock_nanosleep is interrupted all the same
  struct sigaction before {};
  sigaction(number, nullptr, &before);
  if (before.sa_handler == SIG_IGN && !even_if_ignored) return;
  sigaction(number, &action, nullptr);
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
  for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP}) catch_signal(number, false);
  catch_signal(SIGCONT, true);  // the program goes on whatever; the screen must come back
  catch_io();
}

void watch_terminal(int terminal_fd) { watched_terminal = terminal_fd; }

void watch_keyboard(int keyboard_fd) {
  if (watched_keyboard >= 0) set_async(watched_keyboard, false);
  watched_keyboard = keyboard_fd;
  if (keyboard_fd < 0) return;
  fcntl(keyboard_fd, F_SETOWN, getpid());
  set_async(keyboard_fd, true);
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
