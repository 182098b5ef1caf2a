/*
 * Text goes into a grid, and the owner shows that grid on the terminal when refresh() is called,
 * or when refresh_at_frame_rate() finds a frame due.
 */
#include "device/terminal/ncurses_console.h"

#include <unistd.h>

#include "device/terminal/terminal_type.h"

namespace chaser {
namespace {
constexpr char CTRL_L = '\x0c';
}

ncurses_console::opening ncurses_console::open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return {nullptr, "chaser : l'entrée et la sortie standard doivent être reliées à un terminal."};
  }
  if (!terminal_type_usable()) {
    return {nullptr,
            "chaser : le type de terminal (variable TERM) est inconnu ou ne permet pas de "
            "placer le curseur."};
  }
  return {std::unique_ptr<ncurses_console>(new ncurses_console()), {}};
}

void ncurses_console::clear_screen() {
  owner_.take();
  grid_.clear();
  owner_.blanked();
}

void ncurses_console::move_cursor(int row, int column) { grid_.move_cursor(row, column); }

void ncurses_console::write_text(std::string_view cp437, bool line_end) { grid_.write_text(cp437, line_end); }

void ncurses_console::refresh() {
  owner_.show();
  last_shown_ = std::chrono::steady_clock::now();
}

// A call less than FRAME_INTERVAL after the last refresh() does nothing and arranges no later
// show, so the last text of a burst needs a further call once the interval is over, or refresh()
// itself.
void ncurses_console::refresh_at_frame_rate() {
  if (std::chrono::steady_clock::now() - last_shown_ >= FRAME_INTERVAL) refresh();
}

std::string ncurses_console::poll_key() {
  std::string key = keys_.poll();
  if (keys_.bell_due()) owner_.ring_bell();
  // The key is still returned, so the caller sees Ctrl+L as well.
  if (key.size() == 1 && key[0] == CTRL_L) owner_.redraw_whole();
  return key;
}

void ncurses_console::end_program() { owner_.give_back_for_good(); }

}  // namespace chaser
