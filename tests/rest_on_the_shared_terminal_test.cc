// The real binary on the shell's own file of its terminal (run as another
// user, who may not open the terminal's node), where each write is bounded
// by a timer: at rest it sleeps as it does on a file of its own, the timer
// disarmed after each write.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The user the program runs as: nobody's ids, which own no file of the test.
const std::vector<std::string> AS_ANOTHER_USER = {
    "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", CHASER_BINARY};

// The times process pid has gone to sleep so far, as /proc tells them.
long sleeps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string key; status >> key;) {
    if (key == "voluntary_ctxt_switches:") {
      long count = -1;
      status >> count;
      return count;
    }
  }
  return -1;
}

class rest_on_the_shared_terminal : public real_binary {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root runs the program as another user";
    if (access(AS_ANOTHER_USER[0].c_str(), X_OK) != 0) GTEST_SKIP() << "setpriv not found";
  }

  // The environment, with the files the program writes (the port's log,
  // the sanitizers' reports) open to the other user.
  std::vector<std::string> shared_environment() const {
    std::vector<std::string> settings = environment({A_FREE_PORT, "LC_ALL=C.UTF-8"});
    for (const std::string& setting : settings) {
      const auto path = setting.find("log_path=");
      if (path != std::string::npos) {
        const std::string file = setting.substr(path + 9, setting.find(':', path) - path - 9);
        chmod(file.substr(0, file.rfind('/')).c_str(), 0777);
      }
    }
    chmod(log_.path().c_str(), 0666);
    return settings;
  }

  // How often the program runs by command goes to sleep in two seconds at
  // rest, once its screen is shown; -1 where it could not be told.
  static long sleeps_at_rest(const std::vector<std::string>& command, const std::vector<std::string>& env) {
    pty_run program(command, env);
    if (program.pid() <= 0 || !program.read_until("Dorvenlac", 10s)) return -1;
    program.read_until("never written", 500ms);  // the first frame's writes done
    const long before = sleeps(program.pid());
    program.read_until("never written", 2s);
    const long after = sleeps(program.pid());
    return before < 0 || after < 0 ? -1 : after - before;
  }
};

TEST_F(rest_on_the_shared_terminal, the_program_sleeps_as_on_its_own_file) {
  const long own = sleeps_at_rest({CHASER_BINARY}, environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}));
  const long shared = sleeps_at_rest(AS_ANOTHER_USER, shared_environment());
  ASSERT_GE(own, 0);
  if (shared < 0) GTEST_SKIP() << "another user cannot run the build's program";
  // The light's eight steps, each a wake-up or two, and a generous margin:
  // a bound's timer left armed wakes the program every 10 ms, 200 times.
  EXPECT_LE(shared, 2 * own + 40) << "on its own file " << own;
}

}  // namespace
}  // namespace chaser::testing
