// The real binary's claim of its port over the stand-in (tests/standin/):
// one claim per open file, bounded whatever signal mask the program was
// started with, and the signals that come during it acted on once the
// node is closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

const std::string TAKEN = "PORT_STANDIN_PORTS=parport0@0x378@taken";
const std::string BUSY_ROW = "Port parallèle 0x378 inaccessible\u00a0: port occupé par un autre programme";
const std::vector<std::string> ONE_CLAIM = {"open", "claim", "close"};

TEST_F(real_binary, a_claim_is_cut_at_its_limit_with_the_alarm_blocked_by_the_parent) {
  if (access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/perl to start the program with a signal blocked";
  // perl blocks SIGALRM, then becomes the program, which inherits the mask.
  const auto started = std::chrono::steady_clock::now();
  auto pane = start({TAKEN}, {"/usr/bin/perl", "-MPOSIX", "-e",
                              "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGALRM)); exec @ARGV or die", CHASER_BINARY});
  ASSERT_TRUE(shows_row(*pane, 12, BUSY_ROW)) << ::testing::PrintToString(pane->screen());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
  EXPECT_EQ(read_log(log_.path()).calls, ONE_CLAIM);
}

TEST_F(real_binary, a_signal_during_the_claim_is_acted_on_once_the_node_is_closed) {
  // SIGTERM comes as the claim begins to wait: the claim ends at its
  // limit, the node is closed, and only then does SIGTERM end the program.
  auto pane = start({TAKEN, "PORT_STANDIN_SIGNAL_IN_CLAIM=" + std::to_string(SIGTERM)});
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 128 + SIGTERM);
  EXPECT_EQ(read_log(log_.path()).calls, ONE_CLAIM);
}

}  // namespace
}  // namespace chaser::testing
