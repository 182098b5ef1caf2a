// Any terminal size, set or only told, shows the top left of the screen in the same memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "outside_world.h"

namespace chaser::testing {
namespace {

// The first width characters of each of the first height rows of the
// running screen, padded with empty rows: what a smaller or larger terminal
// shows of it.
std::vector<std::string> corner_of_running_screen(int width, int height) {
  std::vector<std::string> rows;
  for (int row = 0; row < height; ++row) {
    const std::string full = row < static_cast<int>(RUNNING_SCREEN.size()) ? RUNNING_SCREEN[row] : "";
    std::size_t end = 0;
    for (int shown = 0; shown < width && end < full.size(); ++shown) {
      do ++end;
      while (end < full.size() && (static_cast<unsigned char>(full[end]) & 0xC0) == 0x80);
    }
    rows.push_back(full.substr(0, end));
  }
  return rows;
}

TEST_F(outside_world, any_terminal_size_shows_the_top_left_of_the_screen_and_80x25_all_of_it) {
  auto pane = start_running();
  for (const auto& [width, height] : {std::pair{1, 1}, {10, 5}, {79, 24}, {200, 60}}) {
    pane->resize(width, height);
    EXPECT_TRUE(shows_running_screen(*pane, corner_of_running_screen(width, height)))
        << width << "x" << height << ::testing::PrintToString(pane->screen());
  }

  // 200 resizes, one tmux call each, as fast as tmux takes them (about a
  // second here): each reaches the program as a resize of its own.
  std::mt19937 random(25);
  for (int resize = 0; resize < 200; ++resize) pane->resize(1 + random() % 200, 1 + random() % 60);
  pane->resize(80, 25);
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  EXPECT_FALSE(pane->exit_status().has_value());
}

// On a terminal of fewer rows than the screen, its last row is drawn as
// any other: the value that the light changes on row 5 of a 5-row
// terminal, the speed that + changes on row 7 of a 7-row one.
TEST_F(outside_world, on_a_terminal_of_fewer_rows_a_change_on_its_last_row_shows) {
  auto pane = start_running();
  pane->resize(80, 5);
  for (const std::string value : {"8", "16"}) {
    EXPECT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : " + value)) << ::testing::PrintToString(pane->screen());
  }
  pane->resize(80, 7);
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  pane->send_keys("+");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4900")) << ::testing::PrintToString(pane->screen());
  expect_q_ends_and_gives_the_terminal_back(*pane);
}

// The pane's terminal told another size, as stty rows R cols C does, while
// the pane itself stays 80x25; the program is sent SIGWINCH.
void tell_size(tmux_session& pane, int rows, int columns) {
  const int tty = open(pane.display("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  EXPECT_EQ(ioctl(tty, TIOCSWINSZ, &size), 0);
  close(tty);
}

// The memory the process uses, in kilobytes.
long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string key; status >> key;) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

TEST_F(outside_world, any_size_a_terminal_can_tell_draws_the_cells_that_fit_in_the_same_memory) {
  auto pane = start_running();
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  const long memory_before = resident_kb(program);
  for (const auto& [rows, columns] :
       {std::pair{1, 1}, {3, 10}, {65535, 65535}, {65535, 1}, {2, 65535}, {32768, 40000}, {25, 80}}) {
    ASSERT_NO_FATAL_FAILURE(tell_size(*pane, rows, columns));
    auto expected = corner_of_running_screen(std::min(columns, 80), std::min(rows, 25));
    expected.resize(25);  // the pane's rows below the program's
    EXPECT_TRUE(shows_running_screen(*pane, expected))
        << rows << "x" << columns << ::testing::PrintToString(pane->screen());
    // Nothing the size of the terminal is ever made.
    EXPECT_LT(resident_kb(program) - memory_before, 1024) << rows << "x" << columns;
  }
  EXPECT_FALSE(pane->exit_status().has_value());
  expect_q_ends_and_gives_the_terminal_back(*pane);
}

}  // namespace
}  // namespace chaser::testing
