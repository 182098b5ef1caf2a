// The signals sent to the program, turned into events of its event loop
// (event_loop.h) and acted on there in its normal flow, by the self-pipe
// trick: from route_signals() on, the handler of each signal the program
// acts on only writes the signal's number into a pipe, in the order the
// signals came; the loop reads the numbers a batch at a time
// (read_signal_batch()) and asks what the batch asks as a whole
// (batch_request()). The handler reads nothing but lock-free atomics, published
// before it is installed. A stop and an end by a signal are then done as
// the kernel would have done them (stop_process(), end_by_signal()).
#pragma once

#include <csignal>
#include <optional>
#include <span>

namespace chaser {

// What a signal asks of the program. end for every signal whose default
// action ends the program, but for those of a fault (fault_restore.h) and
// those SIGCONT, SIGWINCH and the stops stand apart from; none for the
// signals the program leaves alone (SIGCHLD, SIGURG, SIGKILL, SIGSTOP, the
// faults, ...).
enum class signal_request { none, end, stop, resume, resize };
signal_request request_of(int number);

// What a batch of signals, read in the order they came, asks of the
// program once all are read: the first ending signal ends it whatever
// follows; a stop is asked only when no continue came after it (whether
// the kernel would drop it is for the caller to ask, job_control.h); a
// continue takes the terminal again; a resize draws the whole screen
// again. Looks at nothing but signals.
struct signal_batch {
  int end_signal = 0;   // 0: none
  int stop_signal = 0;  // 0: none; else SIGTSTP, SIGTTIN or SIGTTOU
  bool resume = false;
  bool resize = false;
};
signal_batch batch_request(std::span<const unsigned char> signals);

// From now on routes into events every signal whose request_of() is not
// none, except those the program was started with ignored, which stay
// ignored; SIGCONT is routed whatever, so that the screen comes back after
// a stop, and so is WRITE_BOUND_SIGNAL (bounded_write.h), which is also
// unblocked, so that its timer bounds a blocking write whatever the
// program inherited (sent by another, it is then ignored still). Also has the signals of a fault give
// the terminal back (fault_restore.h). Called once. Returns 0, or the errno
// of the failure to make the pipe or of a sigaction() refused: then the
// program must not start (the signals already routed stay routed, which
// changes nothing while it writes nothing to the terminal).
int route_signals();

// Whether route_signals() has been called in this process.
bool signals_routed();

// Whether the program was started with signal number ignored; false before
// route_signals().
bool ignored_at_start(int number);

// The self-pipe's end the signal numbers are read from, one byte each; it
// never blocks. -1 before route_signals(). A signal that finds the pipe
// full is dropped: the ones already in it will have the program act.
int signal_events_fd();

// Whether a signal may have come since the last read_signal_batch(): a look at
// a flag, no system call.
bool signal_may_have_come();

// Reads the batch of signal numbers waiting in signal_fd (the self-pipe,
// or a pipe of a test's own) and tells what it asks; nothing once the pipe
// is empty.
std::optional<signal_batch> read_signal_batch(int signal_fd);

// Stops the program as the stop signal number would, and returns once it
// goes on; returns at once when a continue came since the last
// read_signal_batch() (giving the terminal back takes a moment, in which a
// continue may come), or when the kernel drops the stop, as it does in an
// orphaned process group.
void stop_process(int number);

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
