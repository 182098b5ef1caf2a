// The home of the programs the tests start, so that none of them reads or
// writes the user's own: a shell's history, a program's configuration and
// its caches go into a scratch folder of the test process.
#pragma once

#include <string>
#include <vector>

namespace chaser::testing {

// The settings (NAME=value) that give a program the test process's scratch
// home: HOME, the XDG_* folders of configuration, caches, data and state
// inside it, and HISTFILE, which an interactive bash would otherwise take
// from the user's environment. The folder is made at the first call, in the
// folder of the process's tmux sessions, and goes with it when the process
// ends, however it ends. Throws std::runtime_error when it cannot be made.
const std::vector<std::string>& scratch_home_settings();

}  // namespace chaser::testing
