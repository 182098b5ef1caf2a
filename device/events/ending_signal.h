// The end of the program by a signal from outside, once the terminal is
// given back and the port released.
#pragma once

namespace chaser {

// Thrown by the wait when an ending signal came or the terminal hung up:
// the stack unwinds, so that the terminal is given back and the port
// released; then end_by_signal(signal) ends the program.
struct ended_from_outside {
  int signal;  // the ending signal; SIGHUP for a terminal gone
};

// Ends the program by the ending signal number at its default action, so
// that its parent sees it ended by that signal (a shell shows 128 plus its
// number). A signal the program was started with ignored does not end it:
// then this returns 128 plus its number, for the program to exit with.
int end_by_signal(int number);

}  // namespace chaser
