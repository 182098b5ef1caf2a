// The real binary's claim of its port over the stand-in (tests/standin/):
// alone where nothing else is registered on the port, and nothing beside
// anyone else; a port out of reach looked for again about once a second,
// never at every step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(real_binary, the_port_is_claimed_alone_where_nothing_else_is_registered) {
  auto pane = start_on_a_free_port();
  ASSERT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : 1"));
  EXPECT_EQ(pane->screen()[11], "");
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  const auto calls = read_log(log_.path()).calls;
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"open", "exclusive", "claim", "write"}));
}

TEST_F(real_binary, a_port_out_of_reach_is_looked_for_again_about_once_a_second) {
  // The node is refused at each look: each look is one open, so the
  // opens count the looks. The light steps every 250 ms meanwhile.
  auto pane = start({"PORT_STANDIN_PORTS=parport0@0x378@denied"});
  ASSERT_TRUE(
      shows_row(*pane, 12, "Port parallèle 0x378 inaccessible\u00a0: accès refusé à /dev/parport0 (groupe lp)"));
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(4500ms);
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto calls = read_log(log_.path()).calls;
  const auto opens = std::count(calls.begin(), calls.end(), "open");
  std::printf("%td looks in %.1f s\n", opens, seconds);
  EXPECT_GE(opens, 3);                                         // the start's, and at least two more in 4.5 s
  EXPECT_LE(opens, 2 + static_cast<std::ptrdiff_t>(seconds));  // never more than one a second
}

}  // namespace
}  // namespace chaser::testing
