// Signals turned into events. From route_signals() on, the handler of each
// signal the program acts on (signal_plan.h) only writes the signal's
// number into a pipe, in the order the signals came; the program's one wait
// (event_wait.h) reads the numbers and acts on them in its normal flow. The
// handler reads nothing but lock-free atomics, published before it is
// installed.
#pragma once

#include <csignal>

namespace chaser {

// From now on routes into events every signal whose request_of() is not
// none, except those the program was started with ignored, which stay
// ignored; SIGCONT is routed whatever, so that the screen comes back after
// a stop, and so is WRITE_BOUND_SIGNAL, which is also unblocked, so that
// its timer bounds a blocking write whatever the program inherited (sent by
// another, it is then ignored still). Also has the signals of a fault give
// the terminal back (fault_restore.h). Called once. Returns 0, or the errno of the failure to
// make the pipe: then nothing is routed, and the program must not start.
int route_signals();

// The signal of the timer that bounds a blocking write (bounded_write.h):
// it cuts the write short and nothing else; sent by anyone else, it ends
// the program as any real-time signal does.
inline const int WRITE_BOUND_SIGNAL = SIGRTMAX;

// Whether route_signals() has been called in this process.
bool signals_routed();

// The pipe's end the signal numbers are read from, one byte each; it never
// blocks. -1 before route_signals(). A signal that finds the pipe full is
// dropped: the ones already in it will have the program act.
int signal_events_fd();

// Whether a signal may have come since note_signals_read(): a look at a
// flag, no system call.
bool signal_may_have_come();

// Marks the moment a batch of signals is read from the pipe.
void note_signals_read();

// Whether a SIGCONT was handled since note_signals_read(): it is in the
// pipe, for the next batch.
bool continued_since_read();

// Whether the program was started with signal number ignored; false before
// route_signals().
bool ignored_at_start(int number);

}  // namespace chaser
