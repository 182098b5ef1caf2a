// What the bench reads of the clock, of a running process and of the
// machine.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace chaser::bench {

// The monotonic clock, in nanoseconds: the clock of the port log's stamps.
std::int64_t now_ns();
// Processor time process pid has had so far, in nanoseconds, as the
// scheduler counts it (/proc/PID/schedstat).
std::int64_t cpu_ns(pid_t pid);
// Write system calls process pid has made so far.
long long write_calls(pid_t pid);
// Peak resident memory of process pid, in kilobytes.
long peak_rss_kb(pid_t pid);
// Size of the file at path, 0 when there is none.
std::uintmax_t file_size(const std::string& path);
// The processor, its number of cores and the kernel, in one line.
std::string machine();
// The machine's load average over the last minute (/proc/loadavg), -1
// when it cannot be read.
double load_average();
// This program's own path, to run it again as a yardstick.
std::string self_path();

}  // namespace chaser::bench
