/*
 * Puts the program's text into the grid and leaves it to the owner when the grid reaches the
 * terminal.
 */
#include "device/terminal/terminal_console.h"

#include <unistd.h>

namespace chaser {
namespace {
constexpr char CTRL_L = '\x0c';
}

terminal_console::opening terminal_console::open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return {nullptr, true, {}};
  }
  auto type = terminal_type::load(nullptr, STDOUT_FILENO);
  if (!type) return {nullptr, false, why_unusable(nullptr, STDOUT_FILENO)};
  // The constructor is private, so std::make_unique could not call it.
  return {std::unique_ptr<terminal_console>(new terminal_console(std::move(*type))), false, {}};
}

void terminal_console::clear_screen() {
  owner_.take();
  grid_.clear();
  // After a first take the owner already has a fuller draw due, which this does not lower.
  owner_.blanked();
}

void terminal_console::move_cursor(int row, int column) { grid_.move_cursor(row, column); }

void terminal_console::write_text(std::string_view cp437, bool line_end) { grid_.write_text(cp437, line_end); }

std::string terminal_console::poll_key() {
  std::string key = keys_.poll();
  if (keys_.bell_due()) owner_.ring_bell();
  // Marks the redraw as due; nothing is drawn here.
  if (key.size() == 1 && key[0] == CTRL_L) owner_.redraw_whole();
  return key;
}

void terminal_console::give_back_terminal() { owner_.give_back_for_good(); }

}  // namespace chaser
