// The bytes that show the text grid on a terminal: the whole grid, or what
// changed in it since its changes were last taken, for the cells that fit
// the terminal's size, each cell in the locale's character set.
//
// It keeps where the cursor is left, so that the next change is reached by
// the shortest move the terminal has (a step's change on a live row is then
// a few bytes: back over what differs, and the new digits). It writes
// nothing itself and knows nothing of the terminal's file.
#pragma once

#include <array>
#include <string>

#include "device/terminal/terminal_type.h"
#include "device/terminal/text_grid.h"

namespace chaser {

class grid_output final {
 public:
  // type must outlive the output. The cells are made in the character set
  // in use now.
  explicit grid_output(const terminal_type& type);

  // The terminal's size; 0 rows or columns for a terminal that does not
  // tell it, which then has the size its type gives, else 24 by 80.
  void resize(int rows, int columns);

  // Appends the bytes that reset the attributes to the program's (light grey
  // on black where the terminal has colours), hide the cursor, clear the
  // screen and show every cell of grid that fits; forgets grid's changes.
  void whole(text_grid& grid, std::string& out);
  // Appends the bytes that show what changed in grid since its changes were
  // last taken, and takes them. Requires that the terminal shows what the
  // output last made of the grid.
  void changes(text_grid& grid, std::string& out);
  // The bytes last made did not reach the terminal: where its cursor is is
  // not known any more.
  void forget_cursor() { cursor_row_ = cursor_column_ = 0; }

 private:
  void move_to(const text_grid& grid, int row, int column, std::string& out);
  void put_cells(const text_grid& grid, int row, int first, int last, std::string& out);

  const terminal_type& type_;
  std::array<std::string, 256> cells_;  // each code-page-437 byte as the terminal shows it
  int rows_ = SCREEN_ROWS;
  int columns_ = SCREEN_COLUMNS;
  // Where the cursor is; 0 when that is not known.
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

}  // namespace chaser
