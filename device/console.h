// The text screen and the keyboard, as the chaser loop uses them.
//
// The screen is a grid of 25 rows by 80 columns of code-page-437 cells,
// rows and columns counted from 1, with a cursor that only says where the
// next text goes: it is never shown while the program runs. Writing goes to
// the grid; refresh() makes the grid visible. Nothing here reports failure
// and nothing here acts on the outside world: signals and the terminal's
// hang-up are acted on in the program's event loop (device/events/).
//
// One thread: only the chaser loop calls a console. poll_key() never waits
// for a key: it takes what the wait has read; the other operations never
// wait for the user either.
#pragma once

#include <string>
#include <string_view>

namespace chaser {

class console {
 public:
  virtual ~console() = default;

  // Blanks all 25 rows and puts the cursor at row 1, column 1. The first
  // call takes over the terminal; nothing is shown on it before.
  virtual void clear_screen() = 0;

  // Puts the cursor at (row, column) and writes nothing. Any position is
  // accepted; text written outside the grid is dropped.
  virtual void move_cursor(int row, int column) = 0;

  // Writes code-page-437 bytes from the cursor rightwards, one cell each.
  // With line_end, the cursor then goes to column 1 of the next row; the
  // line end itself writes and erases nothing.
  virtual void write_text(std::string_view cp437, bool line_end) = 0;

  // Shows on the terminal what was written since the last refresh; the
  // chaser calls it once a step. A terminal shows no more than some 60
  // frames a second: a refresh may leave what was written for a moment
  // later, as long as the screen shown is never more than 1/60 s behind
  // while the steps go on, and is up to date whenever the program waits.
  // It never waits for the terminal: what the terminal does not take now
  // goes out once it does.
  virtual void refresh() = 0;

  // Takes at most one key out of the keyboard's buffer and never waits:
  // empty text when no key is there, one code-page-437 character for an
  // ordinary key, or the character 0 followed by the PC scan code for an
  // extended key (arrows, F1 to F12, Home, End, ...).
  virtual std::string poll_key() = 0;

  // Gives the terminal back as it was found, its screen cleared and the
  // cursor visible again at the top left. No other operation follows; the
  // caller then ends the program with status 0.
  virtual void give_back_terminal() = 0;

 protected:
  console() = default;
  console(const console&) = delete;
  console& operator=(const console&) = delete;
};

}  // namespace chaser
