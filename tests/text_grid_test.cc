/*
 * Checks how text_grid clips what is written to it and which cells it reports as changed. The
 * tests place the cursor, write text, then read back the row and the range of columns that
 * take_changes gives for it. Taking a row's changes also forgets them, so a test takes them once
 * to set a baseline and again to prove that nothing is left.
 */
#include "device/terminal/text_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chaser {
namespace {

// Text written at a position, what the row then holds, and the columns
// noted as changed.
struct write_case {
  const char* name;
  std::string before;  // already on row 3 from column 1, its changes taken
  int row;
  int column;
  std::string text;
  // Empty when the row lies off the grid, which skips the row check.
  std::string row_starts;  // the row's first columns afterwards
  int first_changed;
  int last_changed;  // first > last: none
};

// From column -1, "abcd" puts a and b on columns -1 and 0, off the grid, so "cd" lands on columns
// 1 and 2. In the far_right case, column plus length passes the largest 32-bit int, so a plain int
// sum would overflow.
TEST(text_grid, writes_clip_to_the_grid_and_note_only_the_cells_that_change) {
  for (const auto& [name, before, row, column, text, row_starts, first, last] : std::vector<write_case>{
           {"plain", "", 3, 1, "abc", "abc ", 1, 3},
           {"what_is_there_already_is_no_change", "ab", 3, 1, "abx", "abx ", 3, 3},
           {"a_change_in_the_middle_only", "abcde", 3, 1, "aXcYe", "aXcYe", 2, 4},
           {"left_of_the_grid", "", 3, -1, "abcd", "cd  ", 1, 2},
           {"right_of_the_grid", "", 3, 79, "abcd", "    ", 79, 80},
           {"above_the_grid", "", 0, 1, "abcd", "", 81, 0},
           {"below_the_grid", "", 26, 1, "abcd", "", 81, 0},
           {"the_last_row", "", 25, 1, "abcd", "abcd", 1, 4},
           {"the_last_column", "", 3, 80, "ab", "   ", 80, 80},
           {"far_right", "", 3, 2'147'483'000, std::string(1000, 'x'), "    ", 81, 0},
       }) {
    SCOPED_TRACE(name);
    text_grid grid;
    grid.move_cursor(3, 1);
    grid.write_text(before, false);
    // Drops the changes of the first write, so that those read below come from the second alone.
    grid.take_changes(3);
    grid.move_cursor(row, column);
    grid.write_text(text, false);
    if (!row_starts.empty()) {
      EXPECT_EQ(grid.row_text(row).substr(0, row_starts.size()), row_starts);
    }
    if (row >= 1 && row <= SCREEN_ROWS) {
      const auto changed = grid.take_changes(row);
      EXPECT_EQ(changed.first, first);
      EXPECT_EQ(changed.last, last);
      EXPECT_FALSE(grid.take_changes(row).any());  // taken once
    }
    // No other row may change; for rows 0 and 26 this covers the whole grid.
    for (int other = 1; other <= SCREEN_ROWS; ++other) {
      if (other != row) {
        EXPECT_FALSE(grid.take_changes(other).any()) << other;
      }
    }
  }
}

TEST(text_grid, a_line_end_moves_to_the_next_row_and_clear_blanks_all) {
  text_grid grid;
  grid.move_cursor(22, 5);
  grid.write_text("ab", true);
  EXPECT_EQ(grid.row(), 23);
  EXPECT_EQ(grid.column(), 1);
  EXPECT_EQ(grid.row_text(22).substr(4, 2), "ab");
  EXPECT_TRUE(grid.row_text(23).find_first_not_of(' ') == std::string_view::npos);
  grid.clear();
  EXPECT_EQ(grid.row_text(22), std::string(SCREEN_COLUMNS, ' '));
  EXPECT_EQ(grid.row(), 1);
  EXPECT_EQ(grid.column(), 1);
  // Clearing forgets the noted changes and does not note the cells it blanks.
  EXPECT_FALSE(grid.take_changes(22).any());
}

// Changes taken and then not shown (the terminal took none of them) are
// noted again, with those made since.
TEST(text_grid, changes_noted_again_join_those_made_since) {
  text_grid grid;
  grid.move_cursor(5, 27);
  grid.write_text("12", false);
  // A copy that takes nothing: the take below still finds column 27.
  const text_grid::all_changes taken = grid.changes();
  EXPECT_EQ(grid.take_changes(5).first, 27);
  grid.move_cursor(5, 40);
  grid.write_text("x", false);
  grid.note_changes(taken);
  // Columns 27 to 28 joined with 40 make one range, 27 to 40, unchanged cells between included.
  const auto changed = grid.take_changes(5);
  EXPECT_EQ(changed.first, 27);
  EXPECT_EQ(changed.last, 40);
  for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_FALSE(grid.take_changes(row).any()) << row;
}

}  // namespace
}  // namespace chaser
