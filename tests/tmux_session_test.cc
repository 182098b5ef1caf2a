// The fixture of the tests of the real binary keeps a failing test inside
// its own walls: it signals only the processes it started, and a session
// tmux cannot start fails with tmux's reason.

#include "tmux_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty_run.h"
#include "real_binary.h"
#include "tmux_sessions_folder.h"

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

// What a program of each runner takes for its home, its history and its
// folders of configuration, caches, data and state: all of them in the
// test process's scratch folder, none the user's.
TEST_F(tmux_fixture, every_runner_gives_its_programs_a_home_in_the_scratch_folder) {
  const std::vector<std::string> names = {"HOME",           "HISTFILE",      "XDG_CONFIG_HOME",
                                          "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
  std::vector<std::string> command = {"/bin/sh", "-c", "printenv \"$@\"; echo said", "sh"};
  command.insert(command.end(), names.begin(), names.end());
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "said") return lines;
      lines.push_back(line);
    }
    return std::vector<std::string>{};
  };
  std::vector<std::string> in_pane;
  tmux_session pane(command, {});
  ASSERT_TRUE(tmux_session::wait_until([&] {
    std::string text;
    for (const auto& row : pane.screen()) text += row + "\n";
    in_pane = lines_of(text);
    return !in_pane.empty();
  }));
  pty_run program(command, {});
  ASSERT_GT(program.pid(), 0);
  program.read_until("said", std::chrono::seconds(10));
  const struct {
    const char* runner;
    std::vector<std::string> said;
  } cases[] = {{"tmux_session", in_pane}, {"pty_run", lines_of(program.output())}};
  const char* users_home = std::getenv("HOME");
  const std::string scratch = sessions_folder_path() + "/home";
  for (const auto& c : cases) {
    ASSERT_EQ(c.said.size(), names.size()) << c.runner << ": " << ::testing::PrintToString(c.said);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(c.said[i].rfind(scratch, 0), 0u) << c.runner << ": " << names[i] << "=" << c.said[i];
      if (users_home != nullptr) {
        EXPECT_NE(c.said[i], users_home) << c.runner << ": " << names[i];
      }
    }
  }
}

}  // namespace
}  // namespace chaser::testing
