// The real binary where the kernel lacks the system calls of epoll or a
// filter of system calls refuses them: its wait goes on with ppoll, the
// light runs, what waited while the terminal's output was suspended is
// shown once it goes on, and q ends it with 0, its last bytes sent.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

struct refusal {
  const char* name;
  long number;
  int failure;
};
void PrintTo(const refusal& r, std::ostream* out) { *out << r.name; }

class refused_wait : public real_binary, public ::testing::WithParamInterface<refusal> {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux
};

TEST_P(refused_wait, runs_shows_what_waited_for_the_terminal_and_ends_by_q) {
  pty_run program(
      {REFUSE_SYSTEM_CALL, std::to_string(GetParam().number), std::to_string(GetParam().failure), CHASER_BINARY},
      environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}));
  ASSERT_GT(program.pid(), 0);
  // The value row shows 8 at the fourth step: the wait has slept to a
  // step's deadline three times.
  ASSERT_TRUE(program.read_until("Dorvenlac", 5s)) << ::testing::PrintToString(program.output());
  ASSERT_TRUE(program.read_until("\b8", 5s)) << ::testing::PrintToString(program.output());
  ASSERT_TRUE(program.suspend_output(true));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(program.type("+"));
  std::this_thread::sleep_for(300ms);
  const std::size_t before_plus = program.output().size();
  ASSERT_TRUE(program.suspend_output(false));
  // The speed row's digits that changed, 50 to 49, reached from a known
  // place.
  EXPECT_TRUE(program.read_until("\x1b[7;11H49", 5s)) << ::testing::PrintToString(program.output().substr(before_plus));
  // q with output suspended: the program waits a moment for its last
  // bytes, which go once output goes on.
  ASSERT_TRUE(program.suspend_output(true));
  ASSERT_TRUE(program.type("q"));
  std::this_thread::sleep_for(200ms);
  const std::size_t before_q = program.output().size();
  ASSERT_TRUE(program.suspend_output(false));
  const auto status = program.wait_for_end(5s);
  ASSERT_TRUE(status.has_value()) << "q not obeyed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << *status << " " << ::testing::PrintToString(program.output());
  EXPECT_NE(program.output().find("\x1b[?1049l", before_q), std::string::npos)
      << "the last bytes were not sent: " << ::testing::PrintToString(program.output().substr(before_q));
}

INSTANTIATE_TEST_SUITE_P(by_a_filter, refused_wait,
                         ::testing::Values(refusal{"epoll_pwait2_missing", SYS_epoll_pwait2, ENOSYS},
                                           refusal{"epoll_pwait2_refused", SYS_epoll_pwait2, EPERM},
                                           refusal{"epoll_create1_refused", SYS_epoll_create1, EPERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaser::testing
