// What the outside world does to the running program: signals sent to it,
// keys arriving on its terminal, and its terminal going away.
//
// The signal handlers only note what came; the program acts on it in its
// normal flow, at act_on_outside_events(), which the devices call wherever
// the program may spend time (the wait, the screen, the keyboard). Only the
// signals of a fault cannot wait: their handler gives the terminal back with
// what a handler may do, then lets the signal end the program as it would
// have (a core dump included).
#pragma once

#include <termios.h>

#include <string_view>

namespace chaser {

// Thrown from act_on_outside_events() (and by the keyboard when the terminal
// cannot be read) when the program must end: the stack unwinds, so that the
// console gives the terminal back and the port is released; then the
// program exits with status.
struct ended_from_outside {
  int status;  // 128 plus the number of the signal that ended it
};

// Told, in the normal flow, of stops, continues and keys that arrived. The
// console is one.
class outside_listener {
 public:
  // Gives the terminal up before the program stops, and takes it again,
  // the whole screen redrawn, once it goes on.
  virtual void before_stop() = 0;
  virtual void after_continue() = 0;
  // Keys have arrived on the watched keyboard: read them now.
  virtual void keys_arrived() = 0;

 protected:
  ~outside_listener() = default;
};

// From now on, catches every signal whose default action ends the program
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, the real-time
// signals, ...) and SIGTSTP and SIGCONT, except those the program was started
// with ignored (as under nohup), which stay ignored; and the signals of a
// fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS).
void catch_outside_signals();

// The terminal whose hang-up ends the program: terminal_fd, or none (-1).
void watch_terminal(int terminal_fd);

// Whether the program holds the terminal in its own modes: then Ctrl+C,
// Ctrl+\ and Ctrl+Z typed are keys, never signals, even should the terminal
// make signals of them for a moment.
void hold_terminal(bool held);

// Has the kernel tell the program when bytes arrive on keyboard_fd (a
// terminal), so that keys are read as they are typed; -1 stops it. The
// setting is on the terminal, shared with the shell: it is taken off again
// whenever the terminal is given back.
void watch_keyboard(int keyboard_fd);

// What a fault's handler puts back before the program ends: the terminal
// modes to set on terminal_fd, and the bytes to write to it (leave the
// alternate screen, plain attributes, the cursor shown). Kept in fixed
// storage; bytes beyond 255 are dropped. A terminal_fd of -1 puts nothing
// back.
void prepare_fault_restore(int terminal_fd, const termios& modes, std::string_view bytes);

// The listener told of stops, continues and keys, or none (nullptr).
void set_outside_listener(outside_listener* listener);

// Acts on the signals noted since the last call: throws ended_from_outside
// after an ending signal; after SIGTSTP gives the terminal up, stops the
// program and returns once it goes on; after SIGCONT has the terminal taken
// again; when keys have arrived, has them read. With check_terminal, also
// throws when the terminal has hung up (a system call; the signals alone
// cost none).
void act_on_outside_events(bool check_terminal = false);

// Throws ended_from_outside as when the terminal hangs up.
[[noreturn]] void end_for_lost_terminal();

}  // namespace chaser
