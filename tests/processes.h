// The processes the tests start and watch: a command run to its end, and
// what /proc tells of a process.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace chaser::testing {

// Runs argv with env, standard input from /dev/null, and waits for what it prints; returns its standard
// output, or nothing when it could not run or failed.
std::optional<std::string> run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                                       int* status = nullptr, std::string* error_output = nullptr);

// Whether process pid has ended (a zombie that is not reaped yet has).
bool process_ended(pid_t pid);
// Whether process pid is stopped.
bool process_stopped(pid_t pid);
// The first child of process pid, or 0.
pid_t first_child(pid_t pid);

// Whether some process has the file at path open.
bool file_held_open(const std::string& path);

// The processes, not yet ended, whose environment holds setting (NAME=value)
// as it was given to them when they started; those this process may not
// read are passed over.
std::vector<pid_t> processes_with(const std::string& setting);

}  // namespace chaser::testing
