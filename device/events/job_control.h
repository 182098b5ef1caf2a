// Stops sent from outside (SIGTSTP, SIGTTIN, SIGTTOU), acted on as the
// kernel acts on them for a program that leaves them at their default
// action: the program stops until continued, except in an orphaned process
// group, where they change nothing.
#pragma once

namespace chaser {

// Whether the program's process group is orphaned: no member of it has its
// parent in another process group of the same session, so that no shell's
// job control can continue it. Read from /proc, a few files when the
// program's own parent is such a shell, every process's when it is not;
// false where /proc does not tell.
bool process_group_is_orphaned();

// Whether the kernel would drop a stop sent to the program now, had the
// program left the stops at their default action: it does so in an orphaned
// process group. False before route_signals() (signal_routing.h): until then
// the stops are left at their default, and the kernel itself decides.
bool stop_would_be_ignored();

// Stops the program as the stop signal number would, and returns once it
// goes on; returns at once when a continue came since note_signals_read()
// (signal_routing.h), or when the kernel drops the stop, as it does in a
// process group orphaned since stop_would_be_ignored() was asked.
void stop_by(int number);

}  // namespace chaser
