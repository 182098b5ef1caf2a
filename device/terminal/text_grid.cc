#include "device/terminal/text_grid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace chaser {

void text_grid::clear() {
  for (auto& row : cells_) row.fill(' ');
  changes_.fill({});
  changed_rows_ = 0;
  row_ = 1;
  column_ = 1;
}

void text_grid::note_changes(const all_changes& changes) {
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    if (!changes[row].any()) continue;
    changes_[row].first = std::min(changes_[row].first, changes[row].first);
    changes_[row].last = std::max(changes_[row].last, changes[row].last);
    changed_rows_ |= std::uint32_t{1} << row;
  }
}

void text_grid::move_cursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void text_grid::write_text(std::string_view cp437, bool line_end) {
  // The columns of the first and the last byte, and the part of them that
  // falls on the grid; wide enough for any position and any length.
  const std::int64_t start = column_;
  const std::int64_t end = start + static_cast<std::int64_t>(cp437.size());  // one past the last
  const std::int64_t first = std::max<std::int64_t>(start, 1);
  const std::int64_t last = std::min<std::int64_t>(end - 1, SCREEN_COLUMNS);
  if (row_ >= 1 && row_ <= SCREEN_ROWS && first <= last) {
    unsigned char* cells = &cells_[row_ - 1][first - 1];
    const char* text = cp437.data() + (first - start);
    const auto count = static_cast<std::size_t>(last - first + 1);
    // Most steps write again what is already there: compare the whole run
    // at once, then copy and note the span from the first cell that
    // changes to the last.
    if (std::memcmp(cells, text, count) != 0) {
      std::size_t low = 0;
      while (cells[low] == static_cast<unsigned char>(text[low])) ++low;
      std::size_t high = count - 1;
      while (cells[high] == static_cast<unsigned char>(text[high])) --high;
      std::memcpy(cells + low, text + low, high - low + 1);
      changed_columns& changed = changes_[row_ - 1];
      changed.first = std::min(changed.first, static_cast<int>(first + static_cast<std::int64_t>(low)));
      changed.last = std::max(changed.last, static_cast<int>(first + static_cast<std::int64_t>(high)));
      changed_rows_ |= std::uint32_t{1} << (row_ - 1);
    }
  }
  column_ = static_cast<int>(std::min<std::int64_t>(end, std::numeric_limits<int>::max()));
  if (line_end) {
    ++row_;
    column_ = 1;
  }
}

}  // namespace chaser
