// The yardsticks that the bench sets the program against, each run as a
// process of its own (chaser_bench --floor, --port-alone).
#pragma once

#include <cstdint>

namespace chaser::bench {

// The floor: the least a step at 100 counts (5 ms) can cost, with the
// terminal on standard input and output. Each step makes the four system
// calls of a step and nothing else: it sleeps to its deadline on the
// monotonic clock, asks the keyboard how many bytes wait (FIONREAD), writes
// the port, and writes the value row's change to the terminal, the same
// bytes as the program's screen update, in one write. No allocation, no
// formatting, no clock read: the deadlines follow one another, and after a
// stop the missed steps are made at once. The first deadline is
// first_step_ns on the monotonic clock, or one step from now when it is 0.
// Runs until a signal ends it; exits 1 at once without the port.
[[noreturn]] void run_floor(std::int64_t first_step_ns);

// Writes the port as fast as it goes for seconds, the light's patterns in
// turn; returns the exit status, 1 without the port.
int run_port_alone(double seconds);

}  // namespace chaser::bench
