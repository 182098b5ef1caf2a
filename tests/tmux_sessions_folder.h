// Where a test process's tmux sessions live, and how their processes are
// found, for tmux_session.
#pragma once

#include <string>

namespace chaser::testing {

// The folder of this process's tmux servers, made at the first call in the
// folder of the tests' sockets (scratch_path.h), and removed, with every
// server and program of its sessions, when the process ends, however it
// ends. Throws std::runtime_error when it cannot be made.
const std::string& sessions_folder_path();

// The setting (NAME=value) that every process of the session whose files
// are in directory carries in its environment.
std::string session_marker(const std::string& directory);

}  // namespace chaser::testing
