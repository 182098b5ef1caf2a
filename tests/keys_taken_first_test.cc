// The real binary beside another reader of its terminal that takes a key
// first: the program's read then finds nothing, which changes nothing.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

class keys_taken_first : public real_binary {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux
};

TEST_F(keys_taken_first, a_read_that_finds_the_key_taken_changes_nothing) {
  std::vector<std::string> settings = environment({A_FREE_PORT, "LC_ALL=C.UTF-8"});
  for (std::string& setting : settings) {
    if (setting.starts_with("LD_PRELOAD=")) setting += " " KEYS_TAKEN_FIRST_LIBRARY;
  }
  pty_run program({CHASER_BINARY}, settings);
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.read_until("Dorvenlac", 5s)) << ::testing::PrintToString(program.output());
  // The other reader takes this q: the program reads nothing.
  ASSERT_TRUE(program.type("q"));
  EXPECT_FALSE(program.wait_for_end(500ms).has_value()) << "ended by a read that found nothing";
  // The keys that come next are the program's.
  ASSERT_TRUE(program.type("+"));
  EXPECT_TRUE(program.read_until("\x1b[7;11H49", 5s)) << ::testing::PrintToString(program.output());
  ASSERT_TRUE(program.type("q"));
  const auto status = program.wait_for_end(ENDS_WITHIN + 4s);
  ASSERT_TRUE(status.has_value()) << "q not obeyed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
}  // namespace chaser::testing
