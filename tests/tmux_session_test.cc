// The fixture of the tests of the real binary keeps a failing test inside
// its own walls: it signals only the processes it started, and a session
// tmux cannot start fails with tmux's reason.

#include "tmux_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "real_binary.h"

namespace chaser::testing {
namespace {

using tmux_fixture = real_binary;

// Signal 0 only asks whether a signal could be sent: a fault here reaches
// no process.
TEST_F(tmux_fixture, signals_only_a_process_of_the_pane) {
  tmux_session pane({"sleep", "600"}, {});
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane.command_pid() > 0; }));
  const struct {
    const char* name;
    pid_t pid;
    bool sent;
  } cases[] = {
      {"the pane's program", pane.command_pid(), true},
      {"none (the caller's whole group)", 0, false},
      {"a group", -pane.command_pid(), false},
      {"the test itself", getpid(), false},
      {"its parent", getppid(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(signal_process(pane, c.pid, 0)), c.sent) << c.name;
}

TEST_F(tmux_fixture, a_session_tmux_cannot_start_fails_with_tmuxs_reason) {
  try {
    tmux_session pane({"true"}, {}, 0, 25);
    ADD_FAILURE() << "a pane 0 columns wide was started";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("tmux could not start the session: status 1: "), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("width"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace chaser::testing
