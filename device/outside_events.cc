#include "device/outside_events.h"

#include <poll.h>

#include <csignal>
#include <initializer_list>

namespace chaser {
namespace {

volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;

int watched_terminal = -1;
stop_listener* listener = nullptr;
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
}

void watch_terminal(int terminal_fd) { watched_terminal = terminal_fd; }

void set_stop_listener(stop_listener* new_listener) { listener = new_listener; }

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
  if (check_terminal && terminal_hung_up()) end_for_lost_terminal();
}

void end_for_lost_terminal() { throw ended_from_outside{128 + SIGHUP}; }

}  // namespace chaser
