// Each terminal type gets its own sequences, and an unusable one is named with a way out.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "pty_run.h"
#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The message names the type and the types to try, which every Debian
// system has.
TEST_F(real_binary, an_unusable_terminal_type_is_named_with_a_way_out_before_the_port_is_touched) {
  const std::string to_try =
      "\r\nEssayez «\u00A0TERM=xterm-256color chaser\u00A0» dans un émulateur de terminal,\r\n"
      "ou «\u00A0TERM=linux chaser\u00A0» sur la console.\r\n";
  for (const auto& [type, said] : std::vector<std::pair<std::string, std::string>>{
           {"dumb", "le type de terminal «\u00A0dumb\u00A0» ne permet pas de placer le curseur."},
           {"no-such-terminal", "le type de terminal «\u00A0no-such-terminal\u00A0» (variable TERM) est inconnu."},
           {"x\x1b[2J", "le type de terminal «\u00A0x\\x1B[2J\u00A0» (variable TERM) est inconnu."},
           {"x\x7f", "le type de terminal «\u00A0x\\x7F\u00A0» (variable TERM) est inconnu."},
           {"", "la variable TERM, qui indique le type de terminal, est vide ou absente."},
       }) {
    pty_run program({CHASER_BINARY}, environment({A_FREE_PORT, "TERM=" + type, "LC_ALL=C.UTF-8", "LANGUAGE="}));
    ASSERT_GT(program.pid(), 0);
    const auto status = program.wait_for_end(10s);
    ASSERT_TRUE(status.has_value()) << type;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << type << ": " << *status;
    EXPECT_EQ(program.output(), "chaser\u00A0: " + said + to_try) << type;
    EXPECT_TRUE(read_log(log_.path()).calls.empty()) << type;
  }
}

// On each terminal type the pane's terminal can play, with text on the
// normal screen before the start and LINES and COLUMNS that say otherwise:
// the whole screen at its place, and q leaves a blank normal screen with
// the cursor at the top left.
TEST_F(real_binary, each_terminal_type_shows_the_whole_screen_and_q_leaves_the_screen_blank) {
  // A VT100 cannot hide its cursor.
  for (const auto& [type, hides_cursor] : std::vector<std::pair<std::string, bool>>{
           {"xterm-256color", true}, {"tmux-256color", true}, {"screen", true}, {"linux", true}, {"vt100", false}}) {
    SCOPED_TRACE(type);
    auto pane = start({A_FREE_PORT, "LINES=10", "COLUMNS=40"},
                      {"sh", "-c", "printf 'du texte avant le programme\n'; TERM=$1 exec \"$0\"", CHASER_BINARY, type});
    ASSERT_TRUE(shows_screen(*pane, RUNNING_SCREEN)) << ::testing::PrintToString(pane->screen());
    EXPECT_EQ(pane->display("#{cursor_flag}"), hides_cursor ? "0" : "1");
    pane->send_keys("q");
    ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
    EXPECT_EQ(pane->exit_status(), 0);
    EXPECT_EQ(pane->screen(), std::vector<std::string>(25, "")) << ::testing::PrintToString(pane->screen());
    EXPECT_EQ(pane->display("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 0,0");
  }
}

// A VT52 places the cursor with ESC Y and two bytes, and has no alternate
// screen or colours: the program speaks its language only.
TEST_F(real_binary, on_a_vt52_it_writes_the_vt52s_own_sequences) {
  pty_run program({CHASER_BINARY}, environment({A_FREE_PORT, "TERM=vt52", "LC_ALL=C.UTF-8", "LANGUAGE="}));
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.read_until("Dorvenlac)", 5s)) << program.output();
  program.type("q");
  const auto status = program.wait_for_end(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  const std::string& bytes = program.output();
  EXPECT_TRUE(bytes.starts_with("\x1bH\x1bJContrôle du port Parallèle")) << bytes.substr(0, 40);
  EXPECT_NE(bytes.find("\x1bY$ Valeur décimale envoyée :"), std::string::npos);  // row 5, column 1
  EXPECT_EQ(bytes.find("\x1b["), std::string::npos);                             // nothing of ANSI's
  EXPECT_TRUE(bytes.ends_with("\x1bH\x1bJ"));
}

}  // namespace
}  // namespace chaser::testing
