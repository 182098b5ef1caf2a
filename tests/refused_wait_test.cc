// The real binary where the kernel lacks the system calls of epoll or a
// filter of system calls refuses them: its wait goes on with ppoll, the
// light runs and q ends it with 0.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>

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

TEST_P(refused_wait, the_light_runs_and_q_ends_it) {
  pty_run program({REFUSE_SYSTEM_CALL, std::to_string(GetParam().number), std::to_string(GetParam().failure),
                   CHASER_BINARY},
                  environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}));
  ASSERT_GT(program.pid(), 0);
  // The value row shows 8 at the fourth step: the wait has slept to a
  // step's deadline three times.
  ASSERT_TRUE(program.read_until("Dorvenlac", 5s)) << ::testing::PrintToString(program.output());
  ASSERT_TRUE(program.read_until("\b8", 5s)) << ::testing::PrintToString(program.output());
  ASSERT_TRUE(program.type("q"));
  const auto status = program.wait_for_end(5s);
  ASSERT_TRUE(status.has_value()) << "q not obeyed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << *status << " " << ::testing::PrintToString(program.output());
}

INSTANTIATE_TEST_SUITE_P(by_a_filter, refused_wait,
                         ::testing::Values(refusal{"epoll_pwait2_missing", SYS_epoll_pwait2, ENOSYS},
                                           refusal{"epoll_pwait2_refused", SYS_epoll_pwait2, EPERM},
                                           refusal{"epoll_create1_refused", SYS_epoll_create1, EPERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaser::testing
