// Two processes measured side by side: both running at once, pinned to the
// same processor, each measured over the same windows of time.
//
// What a step costs drifts with what the machine does; on a virtual machine
// most of a step is the kernel's wake-up, whose cost follows the host. Two
// processes measured one after the other meet different drifts; running at
// once on one processor, they meet the same wake-ups, caches and neighbours
// in every window. The processor is the one this process may use that was
// the idlest just before. At the start and at the end of each window the
// bench reads the processor time of both (/proc/PID/schedstat), and it counts
// each one's steps in its stand-in port's log, one write a step, between the
// two moments. Each process's figure of a window (processor time a step, or
// steps a second of processor time) comes from these; the bench gives the
// median of each one's figures over the windows, and the median, the least
// and the greatest of the windows' ratios of the two.
//
// Two processes that step at the same rate are kept half a step apart. The
// one that wakes shortly after the other finds the processor awake and its
// caches warm, and its step costs a fifth to a quarter less, so whichever
// came second would look the cheaper. Half a step apart, each wakes as long
// after the other as before it, as it would alone. So the yardstick is
// started anew for each window, its first step half a step after one of the
// measured process's, and the processor is chosen anew for each window.
// A window counts only when the two kept apart and the processor was theirs:
// no more than a quarter of the yardstick's steps came within a millisecond
// of the other's (the program starts its steps afresh after a late wake-up,
// and so drifts), and no more than one step in twenty of either came over a
// millisecond late (it waited for another program; the floor then makes the
// missed steps at once, and those cost less).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace chaser::bench {

// A process of the measure, and the log its stand-in port writes to.
struct measured {
  pid_t pid;
  std::string log;
};

// What one window saw of a process.
struct window {
  double processor_ns;
  double steps;
};

// A process's figure of a window; 0 when it made no step or had no time.
double us_a_step(const window& seen);
double steps_a_processor_second(const window& seen);

struct medians {
  double a;
  double b;
  double ratio;  // the median of the windows' ratios a / b
  double least_ratio;
  double greatest_ratio;
  int windows;  // the windows they were taken from
  int tries;    // the windows taken, those that did not count too
};

// Two processes that take all the processor they get, each about half of it
// here: pins a and b to one processor, lets them settle, measures both over
// windows of length each, and gives them their processors back. Each log is
// emptied at the start of each window. Nothing when the two could not be
// pinned.
std::optional<medians> side_by_side(const measured& a, const measured& b, int windows, std::chrono::milliseconds length,
                                    double (*figure)(const window&));

// Two processes that step every step_ns, by processor time a step: a runs
// throughout; for each window, start_b(first_step_ns) starts the yardstick
// b with its first step at that monotonic time and returns it, and it is
// ended with SIGTERM after the window. Takes windows that count, or as many
// as three times that many tries give. Each log is emptied at the start of
// each window. Nothing when b could not start or made no step, when the
// two could not be pinned, or when fewer than five windows counted.
std::optional<medians> half_a_step_apart(const measured& a, const std::function<measured(std::int64_t)>& start_b,
                                         std::int64_t step_ns, int windows, std::chrono::milliseconds length);

}  // namespace chaser::bench
