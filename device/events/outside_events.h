// What the outside world does to the running program: the signals sent to
// it, turned into events.
//
// The handlers do almost nothing: each writes its signal's number into a
// pipe, in the order the signals came, and the program's one wait
// (event_wait.h) reads them and acts on them in its normal flow. Two things
// cannot wait for that flow, and are done in the handlers with
// async-signal-safe calls only: an ending signal cuts the terminal's output
// off (a write the terminal does not take would hold the program past the
// signal), and a fault gives the terminal back, then lets the signal end the
// program as it would have (a core dump included, the previous handler, a
// sanitizer's say, called).
#pragma once

#include <cstddef>
#include <span>

namespace chaser {

// Thrown by the wait when an ending signal came or the terminal hung up:
// the stack unwinds, so that the terminal is given back and the port
// released; then end_by_signal(signal) ends the program.
struct ended_from_outside {
  int signal;  // the ending signal; SIGHUP for a terminal gone
};

// What a signal asks of the program.
enum class signal_request { none, end, stop, resume, resize };
signal_request request_of(int number);

// What a batch of signals, read in the order they came, asks of the
// program once all are read: the first ending signal ends it whatever
// follows; a stop is asked only when no continue came after it; a continue
// takes the terminal again; a resize draws the whole screen again.
struct outside_plan {
  int end_signal = 0;   // 0: none
  int stop_signal = 0;  // 0: none; else SIGTSTP, SIGTTIN or SIGTTOU
  bool resume = false;
  bool resize = false;
};
outside_plan plan_for(std::span<const unsigned char> signals);

// From now on, routes into events every signal whose default action ends the
// program (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM,
// SIGIO, the real-time signals, ...), the stops (SIGTSTP, SIGTTIN, SIGTTOU),
// SIGCONT and SIGWINCH, except those the program was started with ignored,
// which stay ignored (SIGCONT is routed whatever); and
// has the signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS) give the terminal back. Called once.
void route_signals();

// The pipe's end the signal numbers are read from, one byte each; it never
// blocks. -1 before route_signals().
int signal_events_fd();

// The descriptor the terminal's output is written to, which an ending
// signal points at /dev/null (what was not written yet is dropped), or
// none (-1).
void cut_output_on_end(int output_fd);

// Whether a signal may have come since note_signals_read(): a look at a
// flag, no system call.
bool signals_may_wait();

// Marks the moment a batch of signals is read from the pipe: a stop acted
// on afterwards is called off when a continue came since (it is in the
// pipe, for the next batch).
void note_signals_read();

// Stops the program as the stop signal number would, and returns once it
// goes on; returns at once when a continue came since note_signals_read().
// In a process group that no shell can resume (an orphaned one)
// the kernel drops the stop signals: the program stops all the same, with
// SIGSTOP.
void stop_by(int number);

// Ends the program by the ending signal number at its default action, so
// that its parent sees it ended by that signal (a shell shows 128 plus its
// number). A signal the program was started with ignored does not end it:
// then this returns 128 plus its number, for the program to exit with.
int end_by_signal(int number);

}  // namespace chaser
