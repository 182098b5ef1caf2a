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
  bool sigrtmax_ignored;  // started with SIGRTMAX ignored
  bool late_writes;       // each write to the terminal begins 20 ms late
};
void PrintTo(const shared_case& c, std::ostream* out) { *out << c.name; }

// Copies of the files named, each under its own name, in a scratch folder
// under TMPDIR that others may pass through but not list (0711), each
// copy readable and runnable by all; removed with the object. TMPDIR and
// the folders above it must let others pass: where one does not, problem()
// says which.
class copies_for_everyone final {
 public:
  explicit copies_for_everyone(const std::vector<std::string>& files) {
    std::string name = scratch_template("chaser-shared-");
    if (mkdtemp(name.data()) == nullptr) {
      problem_ = "no scratch folder " + name;
      return;
    }
    folder_ = name;
    chmod(folder_.c_str(), 0711);
    for (std::filesystem::path above = folder_; above.has_relative_path(); above = above.parent_path()) {
      struct stat status {};
      if (stat(above.parent_path().c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0) {
        problem_ = "others may not pass through " + above.parent_path().string() + ", above TMPDIR's copies";
      }
    }
    for (const std::string& file : files) {
      const std::string copy = folder_ + "/" + std::filesystem::path(file).filename().string();
      std::error_code error;
      std::filesystem::copy_file(file, copy, error);
      if (error || chmod(copy.c_str(), 0755) != 0) problem_ = "cannot copy " + file + " to " + copy;
    }
  }
  ~copies_for_everyone() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  copies_for_everyone(const copies_for_everyone&) = delete;
  copies_for_everyone& operator=(const copies_for_everyone&) = delete;

  // The copy of file.
  std::string of(const std::string& file) const {
    return folder_ + "/" + std::filesystem::path(file).filename().string();
  }
  // Empty when every copy is in place and within others' reach.
  const std::string& problem() const { return problem_; }

 private:
  std::string folder_;
  std::string problem_;
};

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
  // writes (the port's log, the sanitizers' reports) open to the other user.
  std::vector<std::string> shared_environment(bool late_writes) const {
    std::vector<std::string> settings = environment({A_FREE_PORT, "LC_ALL=C.UTF-8"});
    for (std::string& setting : settings) {
      if (setting.starts_with("LD_PRELOAD=")) {
        setting = "LD_PRELOAD=" + copies_.of(STANDIN_LIBRARY);
        if (late_writes) setting += " " + copies_.of(LATE_WRITES_LIBRARY);
      }
      const auto path = setting.find("log_path=");
      if (path != std::string::npos) {
        const std::string file = setting.substr(path + 9, setting.find(':', path) - path - 9);
        chmod(file.substr(0, file.rfind('/')).c_str(), 0777);
      }
    }
    chmod(log_.path().c_str(), 0666);
    return settings;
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
