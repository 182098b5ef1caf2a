// On a free port the real binary shows its whole screen, obeys its keys, ignores others and holds the terminal to q.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The screen comes at once; the port, taken once its node has been left
// alone for a while, gets the light from where it is then, step by step.
TEST_F(real_binary, first_step_shows_the_whole_screen_and_the_port_follows_the_light) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_screen(*pane, RUNNING_SCREEN)) << ::testing::PrintToString(pane->screen());
  EXPECT_EQ(pane->display("#{cursor_flag}"), "0");
  ASSERT_TRUE(port_taken(log_.path()));
  ASSERT_TRUE(tmux_session::wait_until([&] { return read_log(log_.path()).writes.size() >= 3; }));
  const auto log = read_log(log_.path());
  const std::vector<std::string> first_calls = {"open", "exclusive", "claim", "write"};
  EXPECT_EQ(std::vector<std::string>(log.calls.begin(), log.calls.begin() + 4), first_calls);
  for (std::size_t i = 1; i < log.writes.size(); ++i) {
    const int next = log.writes[i - 1] == 128 ? 1 : log.writes[i - 1] * 2;
    EXPECT_EQ(log.writes[i], next) << "write " << i;
  }
}

TEST_F(real_binary, plus_and_minus_change_the_delay_by_100_counts_also_from_the_keypad) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  pane->send_keys("+");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4900"));
  pane->send_keys("\x1bOk");  // the keypad's + in application mode
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4800"));
  pane->send_keys("-\x1bOm-");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 5100"));
}

// From its first screen to q, the program never lets go of the terminal:
// it never shows the cursor or the normal screen again before the end.
TEST_F(real_binary, the_terminal_is_held_from_the_first_screen_to_the_end) {
  temp_file output;
  // The program waits a moment, so that the recording starts before it.
  auto pane = start({A_FREE_PORT}, {"sh", "-c", "sleep 0.5; exec \"$0\"", CHASER_BINARY});
  pane->record_output(output.path());
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  pane->stop_recording();
  std::ifstream recorded(output.path(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
  // The alternate screen and the hidden cursor, as the pane's terminal
  // type (screen) spells them, and the same shown again.
  const std::size_t taken = bytes.find("\x1b[?1049h");
  const std::size_t first_screen = bytes.find("Dorvenlac)");
  ASSERT_NE(taken, std::string::npos);
  ASSERT_NE(first_screen, std::string::npos);
  EXPECT_LT(bytes.find("\x1b[?25l", taken), first_screen);
  EXPECT_GT(bytes.find("\x1b[?1049l", taken), first_screen);
  EXPECT_GT(bytes.find("\x1b[?25h", taken), first_screen);
}

TEST_F(real_binary, q_leaves_a_blank_screen_the_cursor_back_and_the_last_pattern_on_the_port) {
  auto pane = start_on_a_free_port();
  ASSERT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : 4"));
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
  EXPECT_EQ(pane->screen(), std::vector<std::string>(25, ""));
  EXPECT_EQ(pane->display("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 0,0");

  const auto log = read_log(log_.path());
  ASSERT_GE(log.writes.size(), 1u);
  for (std::size_t i = 1; i < log.writes.size(); ++i) {
    EXPECT_EQ(log.writes[i], log.writes[i - 1] == 128 ? 1 : log.writes[i - 1] * 2) << i;
  }
  EXPECT_GE(log.writes.back(), 1);
  EXPECT_LE(log.writes.back(), 64);
  // Released and closed after the last write, not written again.
  const std::vector<std::string> ending = {"write", "release", "close"};
  EXPECT_EQ(std::vector<std::string>(log.calls.end() - 3, log.calls.end()), ending);
}

TEST_F(real_binary, keys_that_are_not_commands_neither_stop_nor_change_anything) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  // Ctrl+C, Ctrl+Z, Ctrl+\, an arrow, F1, a lone Escape, an accented letter.
  pane->send_keys("\x03\x1a\x1c\x1b[A\x1bOP\x1b");
  pane->send_keys("é");
  // A key typed after them, which changes the speed: once it shows, they
  // have all been read.
  pane->send_keys("+");
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 4900"));
  EXPECT_FALSE(pane->exit_status().has_value());
  auto rows = pane->screen();
  ASSERT_EQ(rows.size(), RUNNING_SCREEN.size());
  rows[4] = RUNNING_SCREEN[4];  // the light has moved on
  auto expected = RUNNING_SCREEN;
  expected[6] = "Vitesse : 4900";
  EXPECT_EQ(rows, expected);
}

// Escape, then a key a little later: two keys, whenever the program reads
// them. Eight pairs span more than a cycle, so that some reach the program
// in one read (no key is read after D7).
TEST_F(real_binary, a_key_typed_after_a_lone_escape_is_obeyed) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  for (int pair = 0; pair < 8; ++pair) {
    pane->send_keys("\x1b");
    std::this_thread::sleep_for(300ms);
    pane->send_keys("+");
  }
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4200"));
  pane->send_keys("\x1b");
  std::this_thread::sleep_for(300ms);
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
}

TEST_F(real_binary, a_held_key_fills_the_buffer_of_15_rings_the_bell_and_q_still_quits_soon) {
  temp_file output;
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  pane->record_output(output.path());
  pane->type_bytes(std::string(300, '-'));
  // Once a key has been taken the buffer has room for the q.
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->screen()[6] != "Vitesse : 5000"; }));
  pane->send_keys("q");
  int slowest = 5000;
  // Within 16 steps of at most 330 ms, and the cycles' ends.
  const bool ended = tmux_session::wait_until(
      [&] {
        const auto rows = pane->screen();
        if (rows[6].starts_with("Vitesse : ")) slowest = std::max(slowest, std::stoi(rows[6].substr(10)));
        return pane->exit_status().has_value();
      },
      8s);
  pane->stop_recording();
  ASSERT_TRUE(ended);
  EXPECT_EQ(pane->exit_status(), 0);
  EXPECT_LE(slowest, 6600);
  std::ifstream recorded(output.path(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find('\a'), std::string::npos);
}

TEST_F(real_binary, accents_show_even_when_the_locale_is_not_utf8) {
  auto pane = start({"LC_ALL=C", "LANG=C", "LANGUAGE=", A_FREE_PORT});
  EXPECT_TRUE(shows_row(*pane, 1, RUNNING_SCREEN[0]));
}

}  // namespace
}  // namespace chaser::testing
