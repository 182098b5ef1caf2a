// The signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) cannot wait for the program's normal flow: their handler gives the
// terminal back at once (restore_terminal_now(), terminal_restore.h), then
// lets the signal end the program as it would have, through the action that
// was there before: a core dump included, a sanitizer's say called. One
// that another process sends where the program's parent had it ignored
// stays ignored, and leaves the terminal as it is. The
// handler runs on a stack of its own (sigaltstack), so that a stack
// overflow gives the terminal back too.
#pragma once

namespace chaser {

// From now on the signals of a fault give the terminal back first. Called
// once, by route_signals().
void restore_terminal_on_faults();

}  // namespace chaser
