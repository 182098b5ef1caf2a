// The real binary under every tight limit of open files: it either refuses
// to start, before it touches the terminal, or runs and obeys an ending
// signal within a second, also while the terminal takes no output (where
// the limit leaves it no file of its own for the terminal, it writes on the
// shell's, which may block).

#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

const std::string REFUSAL = "chaser\u00A0: impossible de recevoir les signaux\u00A0: ";

class open_file_limit : public real_binary, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux
};

TEST_P(open_file_limit, refuses_to_start_or_ends_within_a_second_of_sigterm_with_output_suspended) {
  const std::string limit = std::to_string(GetParam());
  // Only the terminal is inherited (not what the test's runner left open):
  // the limit is the program's alone.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  pty_run program({"/bin/sh", "-c", "ulimit -n " + limit + " && exec \"$0\"", CHASER_BINARY},
                  environment({A_FREE_PORT, "LC_ALL=C.UTF-8", "LANGUAGE="}));
  ASSERT_GT(program.pid(), 0);
  program.read_until("Dorvenlac", 5s);
  if (program.output().find(REFUSAL) != std::string::npos) {
    const auto status = program.wait_for_end(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(program.output().find("\x1b"), std::string::npos) << "the terminal was touched";
    // The C locale's words for the error are English: the French message
    // gives its number and name instead.
    EXPECT_NE(program.output().find(REFUSAL + "erreur système nº\u00A0"), std::string::npos)
        << ::testing::PrintToString(program.output());
    return;
  }
  ASSERT_NE(program.output().find("Dorvenlac"), std::string::npos)
      << ::testing::PrintToString(program.output()) << " status " << program.wait_for_end(1s).value_or(-1);
  ASSERT_TRUE(program.suspend_output(true));
  std::this_thread::sleep_for(600ms);  // more than a step: output waits
  const auto modes_held = program.local_modes();
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  const auto status = program.wait_for_end(1s);
  program.suspend_output(false);
  ASSERT_TRUE(status.has_value()) << "SIGTERM not obeyed within a second";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  ASSERT_TRUE(modes_held.has_value());
  EXPECT_EQ(*modes_held & ECHO, 0u);
  EXPECT_NE(program.local_modes().value_or(0) & ECHO, 0u) << "the modes were not given back";
}

INSTANTIATE_TEST_SUITE_P(from_4_to_12, open_file_limit, ::testing::Range(4, 13));

}  // namespace
}  // namespace chaser::testing
