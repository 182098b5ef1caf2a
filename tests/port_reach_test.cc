// A port at 0x378 out of reach is named on row 12 with the light on the screen; a second port is never touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The ways the port can be out of reach, as the stand-in plays them: what
// row 12 then says, and every call made on the ports.
struct unreachable_case {
  // GoogleTest takes this as the last part of the test's name, so it must be unique in the table
  // and hold just letters, digits and underscores.
  const char* name;
  std::vector<std::string> settings;
  // The end of row 12 alone: the test puts the fixed words before it, so the text here starts
  // after the colon and its space.
  std::string reason;
  // The calls of one look, in order. The log must be whole repeats of them, and an empty list
  // means that the log stays empty for the whole run.
  std::vector<std::string> calls;
};

// GoogleTest finds this by the type's namespace, so it must stay beside unreachable_case; without
// it a failure would print the struct as raw bytes.
void PrintTo(const unreachable_case& c, std::ostream* out) { *out << c.name; }

class unreachable_port : public real_binary, public ::testing::WithParamInterface<unreachable_case> {};

TEST_P(unreachable_port, runs_the_light_on_the_screen_and_says_why_on_row_12) {
  // Taken before the copy starts, so the 3 s limit covers its start as well as its first value on
  // row 5.
  const auto started = std::chrono::steady_clock::now();
  auto pane = start(GetParam().settings);
  ASSERT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : 1"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);  // a held port is not waited for long
  // A copy of the expected screen with two rows changed. The vector counts from 0 and shows_row
  // from 1, so index 11 is row 12 and index 13 is row 14. Comparing the whole screen also catches
  // a reason that spills onto another row.
  auto expected = RUNNING_SCREEN;
  expected[11] = "Port parallèle 0x378 inaccessible\u00a0: " + GetParam().reason;
  expected[13] = "Chenillard simulé (D0 à D7)\u00a0: ■ · · · · · · ·";
  EXPECT_TRUE(shows_screen(*pane, expected)) << ::testing::PrintToString(pane->screen());
  // The light has moved from D0 to D1, which a screen drawn once and then stuck would not show.
  ASSERT_TRUE(shows_row(*pane, 14, "Chenillard simulé (D0 à D7)\u00a0: · ■ · · · · · ·"));
  pane->send_keys("q");
  // The log is read once the copy has ended, so the calls it makes while closing are in it.
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
  // Each look, at the start and about once a second after, makes the same
  // calls; a look that q cut while it watched the node had opened it, and
  // closed it at the end.
  auto calls = read_log(log_.path()).calls;
  const std::vector<std::string> cut_watch = {"open", "close"};
  if (calls.size() >= 2 && std::vector<std::string>(calls.end() - 2, calls.end()) == cut_watch &&
      calls.size() % GetParam().calls.size() != 0) {
    // Say a look is open, exclusive, claim, close and the log holds ten calls, the last two open
    // and close: 10 % 4 leaves 2, so these two go and eight remain, two whole looks.
    calls.resize(calls.size() - 2);
  }
  const auto& one_look = GetParam().calls;
  // An empty look has no length to count repeats by, so the log itself must be empty.
  if (one_look.empty()) {
    EXPECT_EQ(calls, one_look);
  } else {
    // An empty log would pass the checks below, as 0 leaves no remainder and the loop would not
    // run once.
    ASSERT_FALSE(calls.empty());
    ASSERT_EQ(calls.size() % one_look.size(), 0u) << ::testing::PrintToString(calls);
    // The index wraps at the end of each look: with four calls to a look, call 5 is held against
    // entry 1. The index is printed to show where the order broke.
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], one_look[i % one_look.size()]) << i;
  }
}

const std::string NO_PPDEV = "PORT_STANDIN_PPDEV=absent";

// The calls show how far a look gets. A port with something already registered on it gets no call,
// a refused node just its open, and a missing node an open and then ioperm. A program that arrives
// after the look is met only at the claim, so that node has to be closed again.
INSTANTIATE_TEST_SUITE_P(
    causes, unreachable_port,
    ::testing::Values(
        unreachable_case{"no_port_listed", {}, "inconnu du noyau (sudo modprobe parport_pc)", {}},
        unreachable_case{
            "port_elsewhere", {"PORT_STANDIN_PORTS=parport0@0x278"}, "inconnu du noyau (sudo modprobe parport_pc)", {}},
        unreachable_case{"access_refused",
                         {"PORT_STANDIN_PORTS=parport0@0x378@denied"},
                         "accès refusé à /dev/parport0 (groupe lp)",
                         {"open"}},
        unreachable_case{"node_of_root_alone",
                         {"PORT_STANDIN_PORTS=parport0@0x378@root0600"},
                         "accès refusé (/dev/parport0 root:root 0600)",
                         {"open"}},
        unreachable_case{"no_ppdev",
                         {"PORT_STANDIN_PORTS=parport0@0x378", NO_PPDEV},
                         "ppdev non chargé (sudo modprobe ppdev)",
                         {"ioperm"}},
        unreachable_case{"no_ppdev_and_the_port_held",
                         {"PORT_STANDIN_PORTS=parport0@0x378@printing", NO_PPDEV},
                         "pilote d'imprimante chargé (sudo rmmod lp)",
                         {}},
        unreachable_case{"no_ppdev_and_another_ppdev_program",
                         {"PORT_STANDIN_PORTS=parport0@0x378@between", NO_PPDEV},
                         "utilisé par un autre programme via ppdev",
                         {}},
        unreachable_case{"node_missing",
                         {"PORT_STANDIN_PORTS=parport2@0x378@nonode"},
                         "/dev/parport2 absent (sudo udevadm trigger)",
                         {"open", "ioperm"}},
        unreachable_case{"node_missing_and_the_port_held",
                         {"PORT_STANDIN_PORTS=parport0@0x378@nonode@printing"},
                         "pilote d'imprimante chargé (sudo rmmod lp)",
                         {}},
        unreachable_case{"held_by_the_printer_driver",
                         {"PORT_STANDIN_PORTS=parport0@0x378@printing"},
                         "pilote d'imprimante chargé (sudo rmmod lp)",
                         {}},
        unreachable_case{"the_printer_driver_registered",
                         {"PORT_STANDIN_PORTS=parport0@0x378@lp"},
                         "pilote d'imprimante chargé (sudo rmmod lp)",
                         {}},
        unreachable_case{"held_by_another_ppdev_program",
                         {"PORT_STANDIN_PORTS=parport0@0x378@held"},
                         "utilisé par un autre programme via ppdev",
                         {}},
        unreachable_case{"held_alone_by_another_ppdev_program",
                         {"PORT_STANDIN_PORTS=parport0@0x378@alone"},
                         "utilisé par un autre programme via ppdev",
                         {}},
        unreachable_case{"another_ppdev_program_between_its_claims",
                         {"PORT_STANDIN_PORTS=parport0@0x378@between"},
                         "utilisé par un autre programme via ppdev",
                         {}},
        unreachable_case{"another_ppdev_program_beside_lp",
                         {"PORT_STANDIN_PORTS=parport0@0x378@lp@between"},
                         "utilisé par un autre programme via ppdev",
                         {}},
        unreachable_case{"registered_on_between_the_look_and_the_claim_alone",
                         {"PORT_STANDIN_PORTS=parport0@0x378@arrives"},
                         "occupé par un autre programme",
                         {"open", "exclusive", "claim", "close"}},
        unreachable_case{"node_of_another_ports_minor",
                         {"PORT_STANDIN_PORTS=parport0@0x378@minor:1,parport1@0x278"},
                         "/dev/parport0 désigne un autre port",
                         {"open", "close"}},
        unreachable_case{
            "node_fails", {"PORT_STANDIN_PORTS=parport0@0x378@eio"}, "erreur système nº\u00A05 (EIO)", {"open"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With two ports, the one at 0x378 is driven, whatever its number or the
// other one's state; the other one is never opened, so never waited for.
TEST_F(real_binary, of_two_ports_only_the_one_at_0x378_is_touched) {
  // The port at 0x378 comes first, second or alone in the list. Numbers 15 and 19 must be read
  // whole: cut to one digit, both would name parport1, which those two lists do not hold.
  for (const char* ports : {"parport0@0x278@held,parport1@0x378", "parport0@0x378,parport1@0x278@held",
                            "parport0@0x278@alone,parport1@0x378", "parport0@0x278@held,parport15@0x378",
                            "parport9@0x378", "parport9@0x278@held,parport19@0x378"}) {
    // The rounds share one log, so it is emptied before the next copy starts; otherwise the first
    // four calls checked below would be an earlier round's.
    std::ofstream(log_.path(), std::ios::trunc).close();
    auto pane = start({std::string("PORT_STANDIN_PORTS=") + ports});
    ASSERT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : 1")) << ports;
    ASSERT_TRUE(port_taken(log_.path())) << ports;
    EXPECT_EQ(pane->screen()[11], "") << ports;
    pane->send_keys("q");
    ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); })) << ports;
    const auto log = read_log(log_.path());
    // The range of four calls taken below would run past the end of a shorter log.
    ASSERT_GE(log.calls.size(), 4u) << ports;
    const std::vector<std::string> first_calls = {"open", "exclusive", "claim", "write"};
    EXPECT_EQ(std::vector<std::string>(log.calls.begin(), log.calls.begin() + 4), first_calls) << ports;
    // The whole log is searched, since the other port could also be touched after the first four
    // calls.
    for (const auto& call : log.calls) EXPECT_EQ(call.find("other_port"), std::string::npos) << ports << call;
  }
}

// A write that the port refuses is told on row 12 with its error, the light
// on the screen: never a light reported running on lines that get nothing.
TEST_F(real_binary, a_failed_write_to_the_port_shows_on_row_12) {
  auto pane = start({"PORT_STANDIN_PORTS=parport0@0x378@wfail"});
  // The port must have been taken first, so that the reason on row 12 comes from a write and not
  // from an opening that failed.
  ASSERT_TRUE(port_taken(log_.path()));
  EXPECT_TRUE(shows_row(*pane, 12, "Port parallèle 0x378 inaccessible\u00a0: erreur système nº\u00a05 (EIO)"))
      << ::testing::PrintToString(pane->screen());
  // Only the start of row 14 is compared, because the light moves on and its place at this moment
  // is not known.
  EXPECT_TRUE(tmux_session::wait_until([&] { return pane->screen()[13].starts_with("Chenillard simulé"); }));
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
}

// Two copies never drive one port: the second runs on the screen and says
// why, and takes the port once the first has ended.
TEST_F(real_binary, a_second_copy_waits_on_the_screen_for_the_first_to_end) {
  auto first = start_on_a_free_port();
  auto second = start({A_FREE_PORT});
  EXPECT_TRUE(shows_row(*second, 12, "Port parallèle 0x378 inaccessible\u00a0: utilisé par une autre instance de chaser"))
      << ::testing::PrintToString(second->screen());
  // Reads the log afresh at each use and counts the claims of both copies together: 1 while the
  // second waits, 2 once it has the port.
  const auto claims = [&] {
    const auto calls = read_log(log_.path()).calls;
    return std::count(calls.begin(), calls.end(), "claim");
  };
  EXPECT_EQ(claims(), 1);
  first->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return first->exit_status().has_value(); }));
  // The second copy looks again about once a second, so ten seconds leave room for several looks.
  EXPECT_TRUE(tmux_session::wait_until([&] { return claims() == 2; }, std::chrono::seconds(10)));
  EXPECT_TRUE(shows_row(*second, 12, ""));
  second->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return second->exit_status().has_value(); }));
  EXPECT_EQ(second->exit_status(), 0);
}

}  // namespace
}  // namespace chaser::testing
