// What the outside world does to the running program: signals sent to it
// and its terminal going away.
//
// The signal handlers only note what came; the program acts on it in its
// normal flow, at act_on_outside_events(), which the devices call wherever
// the program may spend time (the wait, the screen, the keyboard).
#pragma once

namespace chaser {

// Thrown from act_on_outside_events() (and by the keyboard when the terminal
// cannot be read) when the program must end: the stack unwinds, so that the
// console gives the terminal back and the port is released; then the
// program exits with status.
struct ended_from_outside {
  int status;  // 128 plus the number of the signal that ended it
};

// Gives the terminal up before the program stops and takes it again, the
// whole screen redrawn, once it goes on. The console is one.
class stop_listener {
 public:
  virtual void before_stop() = 0;
  virtual void after_continue() = 0;

 protected:
  ~stop_listener() = default;
};

// Catches SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP and SIGCONT from now on,
// except those the program was started with ignored (as under nohup), which
// stay ignored.
void catch_outside_signals();

// The terminal whose hang-up ends the program: terminal_fd, or none (-1).
void watch_terminal(int terminal_fd);

// The listener told of stops and continues, or none (nullptr).
void set_stop_listener(stop_listener* listener);

// Acts on the signals noted since the last call: throws ended_from_outside
// after SIGTERM, SIGINT, SIGHUP or SIGQUIT; after SIGTSTP gives the terminal
// up, stops the program and returns once it goes on; after SIGCONT has the
// terminal taken again. With check_terminal, also throws when the terminal
// has hung up (a system call; the signals alone cost none).
void act_on_outside_events(bool check_terminal = false);

// Throws ended_from_outside as when the terminal hangs up.
[[noreturn]] void end_for_lost_terminal();

}  // namespace chaser
