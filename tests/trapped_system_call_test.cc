// The real binary under a filter of system calls that traps one it makes
// (SIGSYS, which the kernel raises and then goes past the call): the
// program never runs on, on a terminal given back, but gives its terminal
// back and ends by that signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

class trapped_system_call : public real_binary {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux
};

TEST_F(trapped_system_call, the_wait_trapped_gives_the_terminal_back_and_ends_by_sigsys) {
  // No core file is left behind by the test.
  pty_run program({"/bin/sh", "-c", "ulimit -c 0; exec \"$@\"", "sh", REFUSE_SYSTEM_CALL,
                   std::to_string(SYS_epoll_pwait2), "trap", CHASER_BINARY},
                  environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}));
  ASSERT_GT(program.pid(), 0);
  const auto status = program.wait_for_end(ENDS_WITHIN + 4s);
  ASSERT_TRUE(status.has_value()) << "runs on: " << ::testing::PrintToString(program.output());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSYS) << *status;
  const auto modes = program.local_modes();
  ASSERT_TRUE(modes.has_value());
  EXPECT_EQ(*modes & (ECHO | ICANON), unsigned{ECHO | ICANON});
  EXPECT_NE(program.output().find("\x1b[?1049l"), std::string::npos)
      << "the screen not given back: " << ::testing::PrintToString(program.output());
}

}  // namespace
}  // namespace chaser::testing
