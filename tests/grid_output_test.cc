#include "device/terminal/grid_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "chaser/number_text.h"
#include "device/terminal/terminal_type.h"
#include "device/terminal/text_grid.h"

namespace chaser::testing {
namespace {

// The entry of a terminal type, read as the program reads it, on a file
// that is no terminal.
std::optional<terminal_type> type_named(const char* name) {
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto type = terminal_type::load(name, nowhere);
  close(nowhere);
  return type;
}

const std::string ESC = "\x1b";

struct whole_case {
  const char* term;
  int rows;
  int columns;
  std::string expected;
};

// A grid with "Ab" at the top left and "c" at row 2, column 3.
text_grid small_grid() {
  text_grid grid;
  grid.write_text("Ab", true);
  grid.move_cursor(2, 3);
  grid.write_text("c", false);
  return grid;
}

// Blanks included, as a terminal that clears in its own colours needs
// them: each row from its first column, the cursor placed by cup after the
// first row.
std::string every_cell(int rows, int columns) {
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    std::string text = row == 1 ? "Ab" : row == 2 ? "  c" : "";
    text.resize(columns, ' ');
    if (row > 1) out += ESC + "[" + std::to_string(row) + ";1H";
    out += text;
  }
  return out;
}

TEST(grid_output, the_whole_grid_as_each_terminal_type_has_it) {
  const std::string screen_reset =
      ESC + "[m\x0f" + ESC + "[37m" + ESC + "[40m" + ESC + "[?25l" + ESC + "[H" + ESC + "[J";
  for (const auto& [term, rows, columns, expected] : std::vector<whole_case>{
           // Colours set, cleared in them: only the cells written show.
           {"xterm-256color", 25, 80,
            ESC + "(B" + ESC + "[m" + ESC + "[37m" + ESC + "[40m" + ESC + "[?25l" + ESC + "[H" + ESC + "[2J" + "Ab" +
                ESC + "[2;3H" + "c"},
           // No colours; padding dropped from sgr0, clear and cup.
           {"vt100", 25, 80, ESC + "[m\x0f" + ESC + "[H" + ESC + "[J" + "Ab" + ESC + "[2;3H" + "c"},
           {"vt52", 25, 80, ESC + "H" + ESC + "J" + "Ab" + ESC + "Y!\"" + "c"},
           // Colours that a clear does not fill: every cell that fits is
           // written, on any size.
           {"screen", 25, 80, screen_reset + every_cell(25, 80)},
           {"screen", 3, 10, screen_reset + every_cell(3, 10)},
           {"screen", 1, 1, screen_reset + "A"},
           {"screen", 65535, 65535, screen_reset + every_cell(25, 80)},
           // A terminal that scrolls when its last cell is written never
           // has it written.
           {"ansi", 2, 3,
            ESC + "[0;10m" + ESC + "[37m" + ESC + "[40m" + ESC + "[H" + ESC + "[J" + "Ab " + ESC + "[2;1H" + "  "},
       }) {
    SCOPED_TRACE(std::string(term) + " " + std::to_string(rows) + "x" + std::to_string(columns));
    const auto type = type_named(term);
    ASSERT_TRUE(type);
    grid_output output(*type);
    output.resize(rows, columns);
    text_grid grid = small_grid();
    std::string bytes;
    output.whole(grid, bytes);
    EXPECT_EQ(bytes, expected);
    // What was shown is no change any more.
    bytes.clear();
    output.changes(grid, bytes);
    EXPECT_EQ(bytes, "");
  }
}

// The value row as the chaser writes it, a cycle of the light: each change
// is reached from where the last left the cursor, by the shortest way.
TEST(grid_output, a_step_of_the_light_is_back_over_what_differs_then_the_new_digits) {
  const auto type = type_named("xterm-256color");
  ASSERT_TRUE(type);
  grid_output output(*type);
  output.resize(25, 80);
  text_grid grid;
  const auto write_value = [&](float value) {
    grid.move_cursor(5, 26);
    grid.write_text(number_text(value) + "   ", true);
  };
  write_value(128);
  std::string bytes;
  output.whole(grid, bytes);
  const std::vector<std::pair<float, std::string>> steps = {
      {1, "\b\b  "}, {2, "\b\b\b2"}, {4, "\b4"},     {8, "\b8"},
      {16, "\b16"},  {32, "\b\b32"}, {64, "\b\b64"}, {128, "\b\b128"},
  };
  std::size_t total = 0;
  for (const auto& [value, expected] : steps) {
    write_value(value);
    bytes.clear();
    output.changes(grid, bytes);
    EXPECT_EQ(bytes, expected) << value;
    total += bytes.size();
  }
  EXPECT_EQ(total, 28u);  // 3.5 bytes a step

  // Another row, and cells beyond the terminal's width, left out.
  output.resize(25, 30);
  bytes.clear();
  output.whole(grid, bytes);
  grid.move_cursor(7, 28);
  grid.write_text("xyz", false);
  bytes.clear();
  output.changes(grid, bytes);
  EXPECT_EQ(bytes, ESC + "[7;28H" + "xyz");
  grid.move_cursor(7, 31);
  grid.write_text("beyond", false);
  bytes.clear();
  output.changes(grid, bytes);
  EXPECT_EQ(bytes, "");
}

// After a cell in the last column, a terminal's cursor waits to wrap, has
// wrapped or stays, as the terminal has it: the next change is reached by
// an absolute move.
TEST(grid_output, after_the_last_column_the_cursor_is_placed_anew) {
  const auto type = type_named("xterm-256color");
  ASSERT_TRUE(type);
  grid_output output(*type);
  output.resize(25, 80);
  text_grid grid;
  std::string bytes;
  output.whole(grid, bytes);
  grid.move_cursor(3, 80);
  grid.write_text("x", false);
  bytes.clear();
  output.changes(grid, bytes);
  EXPECT_EQ(bytes, ESC + "[3;80H" + "x");
  grid.move_cursor(3, 79);
  grid.write_text("y", false);
  bytes.clear();
  output.changes(grid, bytes);
  EXPECT_EQ(bytes, ESC + "[3;79H" + "y");
}

TEST(terminal_type, padding_goes_and_only_padding) {
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
           {"a$<5*/>b$<2.5*>c", "abc"},
           {"$<>", "$<>"},
           {"$<5", "$<5"},
           {"$<x>", "$<x>"},
           {"cost $5", "cost $5"},
       }) {
    EXPECT_EQ(without_padding(text), expected) << text;
  }
  const auto vt100 = type_named("vt100");
  ASSERT_TRUE(vt100);
  EXPECT_EQ(vt100->cursor_to(5, 1), "\x1b[5;1H");  // cup=\E[%i%p1%d;%p2%dH$<5>
}

TEST(terminal_type, a_type_that_cannot_place_the_cursor_or_that_terminfo_lacks_is_refused) {
  for (const char* term : {"dumb", "no-such-terminal"}) EXPECT_FALSE(type_named(term)) << term;
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100", "vt52"}) {
    EXPECT_TRUE(type_named(term)) << term;
  }
}

}  // namespace
}  // namespace chaser::testing
