// The console on a Linux terminal: the text grid, shown by the terminal's
// owner, and the keys the program's wait reads.
#pragma once

#include <memory>
#include <string>

#include "device/console.h"
#include "device/keys/terminal_keys.h"
#include "device/terminal/terminal_owner.h"
#include "device/terminal/terminal_type.h"
#include "device/terminal/terminal_writer.h"
#include "device/terminal/text_grid.h"

namespace chaser {

class terminal_console final : public console {
 public:
  struct opening {
    std::unique_ptr<terminal_console> console;  // null on failure
    // On failure, why: standard input or output is no terminal, or else
    // the terminal's type cannot serve (type says how).
    bool not_a_terminal = false;
    type_refusal type;
  };

  // Checks that standard input and output are a terminal whose type allows
  // cursor addressing. Writes nothing to the terminal: it is taken over at
  // the first clear_screen() (see terminal_owner.h). The screen is in the
  // character set use_locale_charset() chose (charset.h).
  static opening open();

  void clear_screen() override;
  void move_cursor(int row, int column) override;
  void write_text(std::string_view cp437, bool line_end) override;
  // Shows the grid at the terminal's frame rate, and before the program
  // next waits (terminal_owner::show_at_frame_rate()).
  void refresh() override { owner_.show_at_frame_rate(); }
  // Ctrl+L, a key like any other for the chaser, also has the next refresh
  // draw the whole screen again. When the buffer has dropped keys, the bell
  // rings, at most once a poll.
  std::string poll_key() override;
  void give_back_terminal() override;

  // What the program's event loop tells of what comes.
  terminal_owner& owner() { return owner_; }

 private:
  explicit terminal_console(terminal_type type) : type_(std::move(type)) {}

  const terminal_type type_;
  text_grid grid_;
  terminal_writer writer_;
  terminal_keys keys_;
  terminal_owner owner_{grid_, type_, writer_, keys_};
};

}  // namespace chaser
