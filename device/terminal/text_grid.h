// The 80x25 screen as the program writes it: code-page-437 cells, a cursor
// that only says where the next text goes, and what changed since the
// changes were last taken (the dirty cells, kept as a span of columns a
// row). It knows nothing of any terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace chaser {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;

class text_grid final {
 public:
  // The columns of one row written since its changes were last taken,
  // first to last; none when first > last.
  struct changed_columns {
    int first = SCREEN_COLUMNS + 1;
    int last = 0;
    bool any() const { return first <= last; }
  };

  text_grid() { clear(); }

  // Blanks every cell and puts the cursor at row 1, column 1; no change is
  // noted (whoever shows the grid blanks the whole screen too).
  void clear();
  // Any position is accepted; text outside the grid is dropped.
  void move_cursor(int row, int column);
  // Writes bytes from the cursor rightwards, one cell each, and notes the
  // cells whose byte changes; with line_end, the cursor then goes to
  // column 1 of the next row.
  void write_text(std::string_view cp437, bool line_end);

  // The bytes of a row (1 to SCREEN_ROWS), all SCREEN_COLUMNS of them.
  std::string_view row_text(int row) const {
    return {reinterpret_cast<const char*>(cells_[row - 1].data()), SCREEN_COLUMNS};
  }
  unsigned char cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int row() const { return row_; }
  int column() const { return column_; }

  // What changed in row (1 to SCREEN_ROWS) since the last take; taking it
  // forgets it.
  changed_columns take_changes(int row) {
    const changed_columns changed = changes_[row - 1];
    changes_[row - 1] = {};
    changed_rows_ &= ~(std::uint32_t{1} << (row - 1));
    return changed;
  }
  // The rows with a change not taken yet: bit row - 1 for each.
  std::uint32_t changed_rows() const { return changed_rows_; }
  // Forgets every change: the whole grid is being shown.
  void forget_changes() {
    changes_.fill({});
    changed_rows_ = 0;
  }

  // What changed in every row since its changes were last taken.
  using all_changes = std::array<changed_columns, SCREEN_ROWS>;
  const all_changes& changes() const { return changes_; }
  // Notes again changes that were taken and then not shown, with those
  // made since.
  void note_changes(const all_changes& changes);

 private:
  std::array<std::array<unsigned char, SCREEN_COLUMNS>, SCREEN_ROWS> cells_{};
  std::array<changed_columns, SCREEN_ROWS> changes_{};
  std::uint32_t changed_rows_ = 0;  // a bit for each row whose changes_ has any
  int row_ = 1;
  int column_ = 1;
};

}  // namespace chaser
