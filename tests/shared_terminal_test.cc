// The real binary writing on the shell's own file of its terminal, as it
// does where it cannot open the terminal again: run as another user on the
// test's pseudo-terminal, whose node that user may not open. Each write may
// then block, and is bounded: the program obeys an ending signal within a
// second while the terminal takes no output, whatever it inherited and
// however late its writes begin. The other user runs copies of the
// program and of what it preloads, in a folder of the test's that any
// user may pass through: the build's own may be out of that user's reach
// (a clone in a home of mode 0700).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "as_another_user.h"
#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

struct shared_case {
  const char* name;
  bool sigrtmax_ignored;  // started with SIGRTMAX ignored
  bool late_writes;       // each write to the terminal begins 20 ms late
};
void PrintTo(const shared_case& c, std::ostream* out) { *out << c.name; }

class shared_terminal : public real_binary, public ::testing::WithParamInterface<shared_case> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root runs the program as another user";
    if (access(AS_ANOTHER_USER[0].c_str(), X_OK) != 0) GTEST_SKIP() << "setpriv not found";
    ASSERT_EQ(copies_.problem(), "");
  }

  // The command after AS_ANOTHER_USER: the program's copy, started with
  // SIGRTMAX ignored where the case says so.
  std::vector<std::string> command() const {
    const std::string program = copies_.of(CHASER_BINARY);
    if (!GetParam().sigrtmax_ignored) return {program};
    return {"/bin/sh", "-c", "trap '' " + std::to_string(SIGRTMAX) + " && exec \"$0\"", program};
  }

  // The environment, with the copies preloaded and the files the program
  // writes open to the other user.
  std::vector<std::string> shared_environment(bool late_writes) const {
    std::vector<std::string> preloads = {STANDIN_LIBRARY};
    if (late_writes) preloads.push_back(LATE_WRITES_LIBRARY);
    return for_another_user(environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}), copies_, preloads, log_.path());
  }

  copies_for_everyone copies_{{CHASER_BINARY, STANDIN_LIBRARY, LATE_WRITES_LIBRARY}};
};

TEST_P(shared_terminal, ends_within_a_second_of_sigterm_with_output_suspended) {
  std::vector<std::string> command = AS_ANOTHER_USER;
  const std::vector<std::string> program_command = this->command();
  command.insert(command.end(), program_command.begin(), program_command.end());
  pty_run program(command, shared_environment(GetParam().late_writes));
  ASSERT_GT(program.pid(), 0);
  program.read_until("Dorvenlac", 10s);
  ASSERT_NE(program.output().find("Dorvenlac"), std::string::npos)
      << ::testing::PrintToString(program.output()) << " status " << program.wait_for_end(1s).value_or(-1);
  ASSERT_TRUE(program.suspend_output(true));
  std::this_thread::sleep_for(600ms);  // more than a step: output waits
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  const auto status = program.wait_for_end(1s);
  program.suspend_output(false);
  ASSERT_TRUE(status.has_value()) << "SIGTERM not obeyed within a second";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  EXPECT_NE(program.local_modes().value_or(0) & ECHO, 0u) << "the modes were not given back";
}

INSTANTIATE_TEST_SUITE_P(as_another_user, shared_terminal,
                         ::testing::Values(shared_case{"plain", false, false},
                                           shared_case{"sigrtmax_ignored_at_the_start", true, false},
                                           shared_case{"writes_that_begin_late", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaser::testing
