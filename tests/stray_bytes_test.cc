// Bytes not the program's own: another program's writing is drawn over by
// Ctrl+L, the terminal's modes that another program reset are put back by
// it, and random input acts only as keys.

#include <gtest/gtest.h>
#include <termios.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "outside_world.h"
#include "processes.h"

namespace chaser::testing {
namespace {

// Whether a row holds bold, underlined or reversed cells.
bool has_bold_underline_or_reverse(const std::string& row) {
  for (std::size_t at = row.find("\x1b["); at != std::string::npos; at = row.find("\x1b[", at + 1)) {
    const std::size_t end = row.find('m', at);
    if (end == std::string::npos) break;
    std::istringstream parameters(row.substr(at + 2, end - at - 2));
    std::vector<std::string> codes;
    for (std::string code; std::getline(parameters, code, ';');) codes.push_back(code);
    if (!codes.empty() && (codes[0] == "38" || codes[0] == "48")) continue;  // a colour's numbers
    for (const auto& code : codes) {
      if (code == "1" || code == "4" || code == "7") return true;
    }
  }
  return false;
}

TEST_F(outside_world, ctrl_l_draws_again_a_screen_that_something_else_wrote_over_in_plain_cells) {
  auto pane = start_running();
  // Bold, underlined, reversed, the cursor shown: left so by another program.
  std::ofstream(pane->display("#{pane_tty}")) << "\x1b[1;4;7m\x1b[?25h";
  ASSERT_NO_FATAL_FAILURE(write_over(*pane));
  ASSERT_EQ(pane->display("#{cursor_flag}"), "1");
  pane->send_keys("\x0c");
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  EXPECT_TRUE(tmux_session::wait_until([&] { return pane->display("#{cursor_flag}") == "0"; }));
  for (const auto& row : pane->screen_with_attributes()) EXPECT_FALSE(has_bold_underline_or_reverse(row)) << row;
  EXPECT_FALSE(pane->exit_status().has_value());
}

// Another program resets the terminal's modes (stty sane): keys come a line
// at a time, so Ctrl+L reaches the program with Enter; it then puts its own
// modes back, and q alone ends it.
TEST_F(outside_world, ctrl_l_puts_back_the_modes_that_something_else_reset) {
  auto pane = start_running();
  int status = -1;
  ASSERT_TRUE(run_command({"stty", "-F", pane->display("#{pane_tty}"), "sane"}, {}, &status).has_value());
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(tmux_session::wait_until([&] {
    const auto modes = pane->terminal_modes();
    return modes && (modes->c_lflag & ICANON) != 0;
  }));
  pane->type_bytes("\x0c\r");
  EXPECT_TRUE(tmux_session::wait_until([&] {
    const auto modes = pane->terminal_modes();
    return modes && (modes->c_lflag & (ICANON | ECHO)) == 0;
  })) << "the program's modes not put back";
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  expect_q_ends_and_gives_the_terminal_back(*pane);
}

// Bytes as a fuzzer would type them, without the program's own keys: plain
// noise mixed with the pieces terminals send, whole, cut and overlong.
std::string random_input(std::size_t size, unsigned seed) {
  const std::vector<std::string> pieces = {
      "\x1b[200~",
      "\x1b[201~",
      "\x1b[M !!",
      "\x1b[<0;12;7M",
      "\x1b[1;5A",
      "\x1b[",
      "\x1bO",
      "\x1b[1;",
      "\xc3",
      "\xe2\x82",
      "\xc0\x80",
      "\xed\xa0\x80",
      "\xf8\x88\x80\x80",
      "\xef\xbf\xbf",
      "\x1b\x1b\x1b",
      "\x1b[[",
      "\x1b[?1049h",
      std::string(200, '9') + "~",  // an endless parameter string
  };
  std::mt19937 random(seed);
  std::string input;
  while (input.size() < size) {
    if (random() % 8 == 0) {
      input += pieces[random() % pieces.size()];
    } else {
      const char byte = static_cast<char>(random() % 256);
      if (byte != 'q' && byte != 'Q' && byte != '+' && byte != '-') input += byte;
    }
  }
  return input;
}

TEST_F(outside_world, a_hundred_kilobytes_of_random_input_are_only_keys) {
  auto pane = start_running();
  // A delay of 0, no wait, so that the keys are taken fast; getting there
  // takes 6.4 s, a key a step, ten keys at a time as the buffer holds 15.
  for (int delay = 4000; delay >= 0; delay -= 1000) {
    pane->send_keys(std::string(10, '+'));
    ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : " + std::to_string(delay)));
  }

  constexpr std::size_t BURST = 10'000;
  const std::string input = random_input(100'000, 1284);
  for (std::size_t start = 0; start < input.size(); start += BURST) {
    const std::string burst = input.substr(start, BURST);
    if (start / BURST % 2 == 0) {
      pane->type_bytes(burst);
    } else {
      pane->paste_bytes(burst);
    }
  }
  // Plain keys end whatever sequence was cut last; then three commands, read
  // only once all the input before them has been taken.
  pane->send_keys("xyz+++");
  // A negative number has its sign where a positive one has a blank.
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse :-300"));
  auto expected = RUNNING_SCREEN;
  expected[6] = "Vitesse :-300";
  EXPECT_TRUE(shows_running_screen(*pane, expected)) << ::testing::PrintToString(pane->screen());

  expect_q_ends_and_gives_the_terminal_back(*pane);
}

}  // namespace
}  // namespace chaser::testing
