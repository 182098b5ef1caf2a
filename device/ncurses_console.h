// The console on a Linux terminal, over ncursesw.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "device/console.h"
#include "device/outside_events.h"
#include "device/terminal_keys.h"

namespace chaser {

class ncurses_console final : public console, private outside_listener {
 public:
  struct opening {
    std::unique_ptr<ncurses_console> console;  // null on failure
    std::string failure;                       // a French message, UTF-8
  };

  // Checks that standard input and output are a terminal whose type allows
  // cursor addressing. Writes nothing to the terminal: it is taken over at
  // the first clear_screen(), and from then until end_program() it stays in
  // the program's modes with the cursor hidden, but while stopped. The
  // screen is in the character set use_locale_charset() chose (charset.h).
  static opening open();

  // Gives the terminal back if end_program() has not (as when the program
  // ends from outside).
  ~ncurses_console() override;

  void clear_screen() override;
  void move_cursor(int row, int column) override;
  void write_text(std::string_view cp437, bool line_end) override;
  void refresh() override;
  // Shows the grid when FRAME_INTERVAL has passed since it was last shown.
  void refresh_at_frame_rate() override;
  static constexpr std::chrono::microseconds FRAME_INTERVAL{1'000'000 / 60};
  std::string poll_key() override;
  void end_program() override;

 private:
  // A stop from outside gives the terminal back as it was found; going on
  // takes it again and redraws the whole screen from the grid.
  void before_stop() override;
  void after_continue() override;
  // Keys typed are read into the keyboard buffer as they arrive; when the
  // buffer drops some, the bell rings, at most once a poll.
  void keys_arrived() override;
  void ring_if_dropped();

  ncurses_console();
  void start();
  void give_terminal_back();  // for a while: the terminal can be taken again
  void restore_terminal();    // for good
  void redraw_from_grid();
  void draw_cell(int row, int column);
  void draw_changes();

  bool started_ = false;
  bool ended_ = false;
  int saved_cursor_ = 1;
  termios found_modes_{};  // the terminal's modes before the program took it
  bool found_modes_known_ = false;
  int row_ = 1;
  int column_ = 1;
  // The screen as the program wrote it, whatever part of it the terminal
  // can show; resizes redraw from it.
  std::array<std::array<unsigned char, SCREEN_COLUMNS>, SCREEN_ROWS> grid_{};
  // The columns of each row written since the grid was last drawn into
  // ncurses' screen, first to last; none when first > last. Writing only
  // touches the grid, so that steps with no wait cost little.
  struct changed_columns {
    int first = SCREEN_COLUMNS + 1;
    int last = 0;
  };
  std::array<changed_columns, SCREEN_ROWS> changes_{};
  std::chrono::steady_clock::time_point last_shown_{};
  terminal_keys keys_;
};

}  // namespace chaser
