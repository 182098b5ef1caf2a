#include "device/terminal/grid_output.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "device/cp437.h"
#include "device/terminal/charset.h"

namespace chaser {
namespace {
constexpr unsigned char BLANK = ' ';
constexpr int FALLBACK_ROWS = 24;
constexpr int FALLBACK_COLUMNS = 80;
}  // namespace

grid_output::grid_output(const terminal_type& type) : type_(type) {
  for (int byte = 0; byte < 256; ++byte) cells_[byte] = cell_bytes(CP437_TO_UNICODE[byte]);
}

void grid_output::resize(int rows, int columns) {
  const bool told = rows > 0 && columns > 0;
  rows_ = told ? rows : type_.rows > 0 ? type_.rows : FALLBACK_ROWS;
  columns_ = told ? columns : type_.columns > 0 ? type_.columns : FALLBACK_COLUMNS;
  cursor_row_ = cursor_column_ = 0;
}

void grid_output::whole(text_grid& grid, std::string& out) {
  out += type_.plain;
  out += type_.colours;
  out += type_.hide_cursor;
  out += type_.clear;
  // The clear leaves the cursor at the top left.
  cursor_row_ = cursor_column_ = type_.clear.empty() ? 0 : 1;
  // A terminal that clears in its own background shows the program's black
  // only in the cells written, and one that cannot clear shows what was
  // there: every cell that fits is written then.
  const bool write_blanks = type_.clear.empty() || (!type_.colours.empty() && !type_.clears_in_colour);
  const int last_row = std::min(rows_, SCREEN_ROWS);
  const int last_column = std::min(columns_, SCREEN_COLUMNS);
  for (int row = 1; row <= last_row; ++row) {
    for (int column = 1; column <= last_column; ++column) {
      if (write_blanks || grid.cell(row, column) != BLANK) put_cells(grid, row, column, column, out);
    }
  }
  grid.forget_changes();
}

void grid_output::changes(text_grid& grid, std::string& out) {
  // Only the rows that changed, from the top down.
  for (std::uint32_t rows = grid.changed_rows(); rows != 0; rows &= rows - 1) {
    const int row = std::countr_zero(rows) + 1;
    const text_grid::changed_columns changed = grid.take_changes(row);
    if (changed.any() && row <= rows_) put_cells(grid, row, changed.first, std::min(changed.last, columns_), out);
  }
}

void grid_output::put_cells(const text_grid& grid, int row, int first, int last, std::string& out) {
  // The bottom right cell of a terminal that scrolls when it is written.
  if (type_.scrolls_at_last_cell && row == rows_ && last == columns_) --last;
  if (first > last) return;
  move_to(grid, row, first, out);
  for (int column = first; column <= last; ++column) out += cells_[grid.cell(row, column)];
  cursor_column_ = last + 1;
  // After the last column the cursor waits to wrap, or has wrapped, or
  // stays: as the terminal has it.
  if (last >= columns_) cursor_row_ = cursor_column_ = 0;
}

void grid_output::move_to(const text_grid& grid, int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  const std::string* best = &type_.cursor_to(row, column);
  std::string over;  // the cells on the way, written again as they are
  if (cursor_row_ == row) {
    const auto consider = [&](const std::string& way) {
      if (!way.empty() && way.size() < best->size()) best = &way;
    };
    consider(type_.to_column(column));
    if (column < cursor_column_) {
      consider(type_.left(cursor_column_ - column));
    } else {
      consider(type_.right(column - cursor_column_));
      for (int on = cursor_column_; on < column && over.size() < best->size(); ++on) over += cells_[grid.cell(row, on)];
      if (over.size() < best->size()) best = &over;
    }
  }
  out += *best;
  cursor_row_ = row;
  cursor_column_ = column;
}

}  // namespace chaser
