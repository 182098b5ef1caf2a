// A process that holds a tmux session whose program outlives its
// terminal's hang-up (as a program stopped, or spinning in a group of its
// own, would), for the checks that a test leaves nothing behind
// (check_killed_test_leaves_nothing.sh). Once the program runs, with
// "killed" it says "running" and waits to be killed; with "returns" it
// ends the session, as a failed test does when it returns from its body,
// and fails if the program still runs.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "tmux_session.h"

namespace {

// Whether pid ignores SIGHUP, as /proc tells (bit 0 of SigIgn).
bool ignores_hang_up(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & 1u) != 0;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using chaser::testing::tmux_session;
  pid_t program = 0;
  {
    tmux_session session({"sh", "-c", "trap '' HUP; exec sleep 600"}, {});
    // A generous guard: on a busy machine the server may take a while.
    // The program counts once it ignores the hang-up: on a busy machine
    // its pid is there before its trap is.
    if (!tmux_session::wait_until([&] { return (program = session.command_pid()) > 0 && ignores_hang_up(program); },
                                  std::chrono::seconds(60))) {
      std::puts("the pane's program never started, or never ignored the hang-up");
      return 1;
    }
    if (argc < 2 || std::string(argv[1]) != "returns") {
      std::puts("running");
      std::fflush(stdout);
      for (;;) pause();
    }
  }
  if (!chaser::testing::process_ended(program)) {
    std::puts("the pane's program outlived its session");
    return 1;
  }
}
