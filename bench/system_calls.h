// How many system calls a running process makes a step, counted by strace
// attached to it for a while.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace chaser::bench {

// System calls a step of process pid, whose port writes the stand-in logs
// to log, over a window of the given length; nothing when strace is missing
// or may not attach to the process, or no step was made.
std::optional<double> system_calls_a_step(pid_t pid, const std::string& log, std::chrono::seconds window);

}  // namespace chaser::bench
