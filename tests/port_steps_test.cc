// The real binary's claim of its port over the stand-in (tests/standin/):
// alone where nothing else is registered on the port, shared beside the
// printer driver; one claim per open file, a shared one bounded whatever
// signal mask the program was started with, and the signals that come
// during it acted on once the node is closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

const std::string TAKEN = "PORT_STANDIN_PORTS=parport0@0x378@taken";
const std::string BUSY_ROW = "Port parallèle 0x378 inaccessible\u00a0: occupé par un autre programme";
const std::vector<std::string> ONE_CLAIM = {"open", "claim", "close"};

TEST_F(real_binary, the_port_is_claimed_alone_where_nothing_else_is_registered_and_shared_beside_lp) {
  const struct {
    std::string ports;
    std::vector<std::string> first_calls;
  } cases[] = {
      {A_FREE_PORT, {"open", "exclusive", "claim", "write"}},
      {"PORT_STANDIN_PORTS=parport0@0x378@lp", {"open", "claim", "write", "write"}},
  };
  for (const auto& c : cases) {
    std::ofstream(log_.path(), std::ios::trunc).close();
    auto pane = start({c.ports});
    ASSERT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : 1")) << c.ports;
    EXPECT_EQ(pane->screen()[11], "") << c.ports;
    pane->send_keys("q");
    ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); })) << c.ports;
    const auto calls = read_log(log_.path()).calls;
    ASSERT_GE(calls.size(), 4u) << c.ports;
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), c.first_calls) << c.ports;
  }
}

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
