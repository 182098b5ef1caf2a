// The real binary on the shell's own file of its terminal (copies run as
// another user, who may not open the terminal's node), where each write is bounded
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

#include "as_another_user.h"
#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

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
    ASSERT_EQ(copies_.problem(), "");
  }

  // The environment, with the copies preloaded and the files the program
  // writes open to the other user.
  std::vector<std::string> shared_environment() const {
    return for_another_user(environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}), copies_, {STANDIN_LIBRARY}, log_.path());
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

  copies_for_everyone copies_{{CHASER_BINARY, STANDIN_LIBRARY}};
};

TEST_F(rest_on_the_shared_terminal, the_program_sleeps_as_on_its_own_file) {
  const long own = sleeps_at_rest({CHASER_BINARY}, environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}));
  std::vector<std::string> as_another_user = AS_ANOTHER_USER;
  as_another_user.push_back(copies_.of(CHASER_BINARY));
  const long shared = sleeps_at_rest(as_another_user, shared_environment());
  ASSERT_GE(own, 0);
  ASSERT_GE(shared, 0) << "the other user's copy showed no screen";
  // The light's eight steps, each a wake-up or two, and a generous margin:
  // a bound's timer left armed wakes the program every 10 ms, 200 times.
  EXPECT_LE(shared, 2 * own + 40) << "on its own file " << own;
}

}  // namespace
}  // namespace chaser::testing
