// The one owner of the terminal, over ncursesw: it takes the terminal and
// gives it back, sets its modes and the cursor, draws the text grid on it,
// and keeps what a fault's handler or an ending signal puts back.
//
// The terminal is held in the program's modes (no echo, no line editing,
// no signal keys, eight-bit bytes), on the alternate screen where there is
// one, the cursor hidden, from the first take() to give_back_for_good(),
// but while the program is stopped or in the background. Every way out of
// the program goes through the owner: q (give_back_for_good), an ending
// signal or a failure (the destructor, which does not wait for output), a
// fault (the prepared restore, from its handler).
#pragma once

#include <termios.h>

#include <chrono>

#include "device/events/event_wait.h"
#include "device/terminal/text_grid.h"

namespace chaser {

class terminal_owner final : public terminal_events {
 public:
  // Standard input and output must be a terminal; nothing is written to it
  // before take(). grid is what is shown; it is not owned.
  explicit terminal_owner(text_grid& grid) : grid_(grid) {}
  ~terminal_owner();
  terminal_owner(const terminal_owner&) = delete;
  terminal_owner& operator=(const terminal_owner&) = delete;

  // Takes the terminal, blank, if the program is in the foreground; in the
  // background, it is taken when the program is brought to the foreground
  // (resume()). Throws std::runtime_error when ncurses cannot start.
  void take();
  // Shows the grid's changes since the last show, in one write; or the
  // whole grid after a resize or redraw_whole(). While the terminal is not
  // held, takes it if the program has come to the foreground, else shows
  // nothing.
  void show();
  // Has the next show() draw the whole screen again, with plain attributes,
  // the cursor hidden and the program's modes set again, whatever other
  // programs did to the terminal.
  void redraw_whole() { redraw_due_ = reset_due_ = true; }
  // The grid was blanked: so is the screen at the next show().
  void blanked();
  // Has the next show() draw the whole grid, as after a resize.
  void redraw_text() { redraw_due_ = true; }
  void ring_bell();
  // Shows the grid, then gives the terminal back as it was found, its
  // screen blank, the cursor visible at the top left. The last operation.
  void give_back_for_good();

  bool reads_keys() const override { return holding_; }
  void stop(int number) override;
  void resume() override;
  void resized() override { redraw_text(); }

 private:
  void start();
  void give_back_for_now();
  void hold();
  void draw_whole();

  text_grid& grid_;
  bool started_ = false;  // ncurses runs on the terminal
  bool ended_ = false;
  bool holding_ = false;  // the terminal is in the program's modes, in the foreground
  bool redraw_due_ = false;
  bool reset_due_ = false;
  int saved_cursor_ = 1;
  termios found_modes_{};  // the terminal's modes before the program took it
  bool found_modes_known_ = false;
  int output_fd_ = -1;   // ncurses writes here: the terminal, or /dev/null once cut off
  int restore_fd_ = -1;  // the terminal, opened afresh, never blocking
};

}  // namespace chaser
