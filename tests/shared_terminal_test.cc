// The real binary writing on the shell's own file of its terminal, as it
// does where it cannot open the terminal again: run as another user on the
// test's pseudo-terminal, whose node that user may not open. Each write may
// then block, and is bounded: the program obeys an ending signal within a
// second while the terminal takes no output, whatever it inherited and
// however late its writes begin.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The user the program runs as: nobody's ids, which own no file of the test.
const std::vector<std::string> AS_ANOTHER_USER = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                  "--clear-groups", "--"};

struct shared_case {
  const char* name;
  std::vector<std::string> command;  // after AS_ANOTHER_USER
  bool late_writes;                  // each write to the terminal begins 20 ms late
};
void PrintTo(const shared_case& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> with_sigrtmax_ignored() {
  return {"/bin/sh", "-c", "trap '' " + std::to_string(SIGRTMAX) + " && exec \"$0\"", CHASER_BINARY};
}

class shared_terminal : public real_binary, public ::testing::WithParamInterface<shared_case> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root runs the program as another user";
    if (access(AS_ANOTHER_USER[0].c_str(), X_OK) != 0) GTEST_SKIP() << "setpriv not found";
  }

  // The environment, with the files the program writes (the port's log,
  // the sanitizers' reports) open to the other user.
  std::vector<std::string> shared_environment(bool late_writes) const {
    std::vector<std::string> settings = environment({A_FREE_PORT, "LC_ALL=C.UTF-8"});
    for (std::string& setting : settings) {
      if (late_writes && setting.starts_with("LD_PRELOAD=")) setting += " " LATE_WRITES_LIBRARY;
      const auto path = setting.find("log_path=");
      if (path != std::string::npos) {
        const std::string file = setting.substr(path + 9, setting.find(':', path) - path - 9);
        chmod(file.substr(0, file.rfind('/')).c_str(), 0777);
      }
    }
    chmod(log_.path().c_str(), 0666);
    return settings;
  }
};

TEST_P(shared_terminal, ends_within_a_second_of_sigterm_with_output_suspended) {
  std::vector<std::string> command = AS_ANOTHER_USER;
  command.insert(command.end(), GetParam().command.begin(), GetParam().command.end());
  pty_run program(command, shared_environment(GetParam().late_writes));
  ASSERT_GT(program.pid(), 0);
  if (!program.read_until("Dorvenlac", 10s) && program.output().find("cannot execute") != std::string::npos) {
    GTEST_SKIP() << "another user cannot run the build's program: " << program.output();
  }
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
                         ::testing::Values(shared_case{"plain", {CHASER_BINARY}, false},
                                           shared_case{"sigrtmax_ignored_at_the_start", with_sigrtmax_ignored(), false},
                                           shared_case{"writes_that_begin_late", {CHASER_BINARY}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaser::testing
