// A terminal type as terminfo describes it: the strings the program writes
// to the terminal, without their padding, and the few facts about it that
// change what is written.
//
// Loaded once; a value with no ties to terminfo afterwards (it can be
// copied, and any number of them can live side by side).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "device/terminal/text_grid.h"

namespace chaser {

class terminal_type final {
 public:
  // The entry of terminal type name (TERM when null) for the terminal on
  // fd, or nothing when terminfo has no such entry or the terminal cannot
  // place the cursor. Reads neither LINES nor COLUMNS and writes nothing.
  static std::optional<terminal_type> load(const char* name, int fd);

  // Each string is empty where the terminal lacks it.
  std::string clear;         // blanks the screen, the cursor at the top left
  std::string enter_screen;  // the alternate screen (smcup)
  std::string leave_screen;  // the normal screen again (rmcup)
  std::string hide_cursor;
  std::string show_cursor;
  std::string plain;    // all attributes off (sgr0)
  std::string colours;  // light grey on black (setaf 7, setab 0)
  std::string bell;
  // Whether clearing fills the cells with the colour in force (bce);
  // without it they take the terminal's own background.
  bool clears_in_colour = false;
  // Whether writing the last column of the last row scrolls the screen (am
  // without xenl): that cell is then never written.
  bool scrolls_at_last_cell = false;
  // The size terminfo gives, for a terminal that does not tell its own; 0
  // when it gives none.
  int rows = 0;
  int columns = 0;

  // Moves the cursor to (row, column), counted from 1, on the program's
  // screen.
  const std::string& cursor_to(int row, int column) const { return cursor_to_[row - 1][column - 1]; }
  // Moves the cursor count columns left or right (1 to SCREEN_COLUMNS), or
  // to a column of the row it is on: the shortest way the terminal has,
  // empty when it has none.
  const std::string& left(int count) const { return left_[count - 1]; }
  const std::string& right(int count) const { return right_[count - 1]; }
  const std::string& to_column(int column) const { return to_column_[column - 1]; }

 private:
  terminal_type() = default;

  std::array<std::array<std::string, SCREEN_COLUMNS>, SCREEN_ROWS> cursor_to_;
  std::array<std::string, SCREEN_COLUMNS> left_;
  std::array<std::string, SCREEN_COLUMNS> right_;
  std::array<std::string, SCREEN_COLUMNS> to_column_;
};

// Why load(name, fd) gave nothing: the facts a message tells.
struct type_refusal {
  enum class fault {
    missing,               // the type (TERM when name is null) is empty or unset
    unknown,               // terminfo has no entry of that name
    no_cursor_addressing,  // the entry has no way to place the cursor (cup)
  };
  fault what = fault::missing;
  std::string name;  // the type as given, any bytes; empty when missing
};
type_refusal why_unusable(const char* name, int fd);

// text without the padding of terminfo ("$<5>", "$<2*/>"), which asks for
// a delay after a string: the program never pads, as terminals that keep up
// with their line (every emulator, any terminal with flow control) need none.
std::string without_padding(std::string_view text);

}  // namespace chaser
