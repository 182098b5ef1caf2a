#include "device/ncurses_console.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "device/charset.h"
#include "device/cp437.h"
#include "device/terminal_type.h"

namespace chaser {
namespace {

constexpr unsigned char BLANK = ' ';

// Set by a resize, and by Ctrl+L: the next refresh draws the whole screen
// again.
volatile std::sig_atomic_t redraw_due = 0;

void note_resize(int) { redraw_due = 1; }

constexpr char CTRL_L = '\x0c';

// The screen cells for the 256 code-page-437 bytes, made once, in the
// locale's character set.
std::array<cchar_t, 256> cells;

void make_cells() {
  for (int byte = 0; byte < 256; ++byte) {
    const wchar_t text[2] = {static_cast<wchar_t>(shown_in_charset(CP437_TO_UNICODE[byte])), L'\0'};
    setcchar(&cells[byte], text, A_NORMAL, 0, nullptr);
  }
}

// The terminal's string for capability, or null when it has none.
const char* terminfo_string(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// The terminal's string for capability, without its padding, or empty.
std::string capability(const char* name) {
  const char* value = terminfo_string(name);
  if (value == nullptr) return {};
  std::string out;
  for (const char* c = value; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = std::strchr(c, '>');
      if (end != nullptr) {
        c = end;
        continue;
      }
    }
    out += *c;
  }
  return out;
}

// The modes the program runs the terminal in, as raw(), noecho() and nonl()
// make them: no signal keys, no echo, no line editing, eight-bit bytes.
termios program_modes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

ncurses_console::ncurses_console() : keys_(STDIN_FILENO) {
  for (auto& row : grid_) row.fill(BLANK);
}

ncurses_console::opening ncurses_console::open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return {nullptr, "chaser : l’entrée et la sortie standard doivent être un terminal."};
  }
  if (!terminal_type_usable()) {
    return {nullptr,
            "chaser : le type de terminal (variable TERM) est inconnu ou ne permet pas de "
            "placer le curseur."};
  }
  return {std::unique_ptr<ncurses_console>(new ncurses_console()), {}};
}

ncurses_console::~ncurses_console() {
  if (started_ && !ended_) restore_terminal();
  set_outside_listener(nullptr);
}

void ncurses_console::start() {
  // Our own resize handler, installed first, keeps ncurses from installing
  // its own; the redraw happens in the normal flow.
  struct sigaction on_resize {};
  on_resize.sa_handler = note_resize;
  sigemptyset(&on_resize.sa_mask);
  on_resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &on_resize, nullptr);

  // The terminal goes into the program's modes in one step, before ncurses
  // sees it: no Ctrl+C is a signal from here on, not even for the moment
  // ncurses takes to set its modes one by one.
  hold_terminal(true);
  if (tcgetattr(STDIN_FILENO, &found_modes_) == 0) {
    const termios modes = program_modes(found_modes_);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
    found_modes_known_ = true;
  }
  // ncurses writes to a descriptor of its own for the terminal, so that it
  // can be pointed elsewhere for a moment (below).
  const int output_fd = dup(STDOUT_FILENO);
  std::FILE* output = output_fd >= 0 ? fdopen(output_fd, "w") : nullptr;
  if (output == nullptr || newterm(nullptr, output, stdin) == nullptr) {
    if (found_modes_known_) tcsetattr(STDIN_FILENO, TCSADRAIN, &found_modes_);
    hold_terminal(false);
    throw std::runtime_error("le terminal ne peut pas être initialisé");
  }
  started_ = true;
  raw();  // Ctrl+C, Ctrl+Z and Ctrl+\ are keys, not signals
  noecho();
  nonl();                 // Enter is a carriage return, as on the PC
  meta(stdscr, TRUE);     // eight-bit input, for UTF-8
  leaveok(stdscr, TRUE);  // the cursor stays hidden: no need to place it
  scrollok(stdscr, FALSE);
  // ncurses would poll the keyboard twice at each refresh, to put the update
  // off while keys wait; the loop reads the keys itself, once a step.
  typeahead(-1);
  const int cursor = curs_set(0);
  saved_cursor_ = cursor == ERR ? -1 : cursor;

  // Without use_default_colors(), ncurses' pair 0 is white (light grey) on
  // black and is set explicitly on the terminal; as it is also the pair
  // ncurses returns to after each update, a step sends only what changed,
  // with no colour sequences around it.
  if (has_colors()) start_color();
  make_cells();
  wbkgrndset(stdscr, &cells[BLANK]);
  set_outside_listener(this);
  if (found_modes_known_) {
    const std::string shown = capability(saved_cursor_ == 2 ? "cvvis" : "cnorm");
    prepare_fault_restore(STDOUT_FILENO, found_modes_, capability("rmcup") + capability("sgr0") + shown);
  }
  watch_keyboard(STDIN_FILENO);

  // Until the screen has once been left and taken again, ncurses flushes
  // its output at every cursor movement, so that a step would reach the
  // terminal in several writes. Leaving it here, before anything is drawn,
  // makes the first refresh take it again: from then on a refresh is one
  // write of what changed. What leaving writes (the cursor shown, the
  // normal screen) goes to /dev/null, and the modes it would set fail
  // there: the terminal never sees the program let go of it.
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0 && dup2(nowhere, output_fd) >= 0) {
    endwin();
    dup2(STDOUT_FILENO, output_fd);
  } else {
    endwin();
  }
  if (nowhere >= 0) close(nowhere);
}

void ncurses_console::give_terminal_back() {
  watch_keyboard(-1);
  hold_terminal(false);
  if (saved_cursor_ >= 0) curs_set(saved_cursor_);
  endwin();
  // ncurses took the program's modes for the ones it found: the modes the
  // program found are put back here.
  if (found_modes_known_) tcsetattr(STDIN_FILENO, TCSADRAIN, &found_modes_);
  std::fflush(stdout);
}

void ncurses_console::restore_terminal() {
  ended_ = true;
  set_outside_listener(nullptr);
  prepare_fault_restore(-1, found_modes_, {});
  give_terminal_back();
  // endwin leaves the cursor at the bottom and, where the terminal has an
  // alternate screen, shows the normal one again: clear that too, so that
  // the user sees a blank screen with the cursor at the top left.
  if (const char* clear = terminfo_string("clear")) putp(clear);
  std::fflush(stdout);
}

void ncurses_console::clear_screen() {
  if (!started_) start();
  for (auto& row : grid_) row.fill(BLANK);
  changes_.fill({});
  werase(stdscr);
  row_ = 1;
  column_ = 1;
}

void ncurses_console::move_cursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void ncurses_console::draw_cell(int row, int column) {
  if (row - 1 < LINES && column - 1 < COLS) {
    mvwadd_wch(stdscr, row - 1, column - 1, &cells[grid_[row - 1][column - 1]]);
  }
}

void ncurses_console::write_text(std::string_view cp437, bool line_end) {
  if (!started_) start();
  // The columns of the first and the last byte, and the part of them that
  // falls on the grid; wide enough for any position and any length.
  const std::int64_t start = column_;
  const std::int64_t end = start + static_cast<std::int64_t>(cp437.size());  // one past the last
  const std::int64_t first = std::max<std::int64_t>(start, 1);
  const std::int64_t last = std::min<std::int64_t>(end - 1, SCREEN_COLUMNS);
  if (row_ >= 1 && row_ <= SCREEN_ROWS && first <= last) {
    unsigned char* grid_cells = &grid_[row_ - 1][first - 1];
    const char* text = cp437.data() + (first - start);
    const auto count = static_cast<std::size_t>(last - first + 1);
    // Most steps write again what is already there: compare the whole run
    // at once, then note only the cells that change.
    if (std::memcmp(grid_cells, text, count) != 0) {
      changed_columns& changed = changes_[row_ - 1];
      for (std::size_t i = 0; i < count; ++i) {
        if (grid_cells[i] == static_cast<unsigned char>(text[i])) continue;
        grid_cells[i] = static_cast<unsigned char>(text[i]);
        const int column = static_cast<int>(first) + static_cast<int>(i);
        changed.first = std::min(changed.first, column);
        changed.last = std::max(changed.last, column);
      }
    }
  }
  column_ = static_cast<int>(std::min<std::int64_t>(end, std::numeric_limits<int>::max()));
  if (line_end) {
    ++row_;
    column_ = 1;
  }
}

void ncurses_console::draw_changes() {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    changed_columns& changed = changes_[row - 1];
    for (int column = changed.first; column <= changed.last; ++column) draw_cell(row, column);
    changed = {};
  }
}

void ncurses_console::redraw_from_grid() {
  redraw_due = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  werase(stdscr);
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      if (grid_[row - 1][column - 1] != BLANK) draw_cell(row, column);
    }
  }
  changes_.fill({});
  clearok(curscr, TRUE);
}

void ncurses_console::refresh() {
  if (!started_) start();
  act_on_outside_events();
  if (redraw_due) {
    redraw_from_grid();
  } else {
    draw_changes();
  }
  wrefresh(stdscr);
  last_shown_ = std::chrono::steady_clock::now();
}

void ncurses_console::refresh_at_frame_rate() {
  if (!started_) start();
  act_on_outside_events();
  if (std::chrono::steady_clock::now() - last_shown_ >= FRAME_INTERVAL) refresh();
}

std::string ncurses_console::poll_key() {
  if (!started_) start();
  act_on_outside_events();
  std::string key = keys_.poll();
  ring_if_dropped();
  // Ctrl+L draws the whole screen again, as a resize does, at the next
  // refresh(), a step away; for the chaser it is a key like any other.
  if (key.size() == 1 && key[0] == CTRL_L) redraw_due = 1;
  return key;
}

void ncurses_console::keys_arrived() {
  keys_.read_ready();
  ring_if_dropped();
}

void ncurses_console::ring_if_dropped() {
  if (keys_.bell_due()) beep();
}

void ncurses_console::before_stop() {
  if (started_ && !ended_) give_terminal_back();
}

void ncurses_console::after_continue() {
  if (!started_ || ended_) return;
  // The first refresh after endwin puts the terminal back in the program's
  // modes and shows the cursor as it was when the terminal was given back.
  redraw_from_grid();
  wrefresh(stdscr);
  curs_set(0);
  hold_terminal(true);
  watch_keyboard(STDIN_FILENO);
}

void ncurses_console::end_program() {
  if (!started_ || ended_) return;
  draw_changes();
  wrefresh(stdscr);
  restore_terminal();
}

}  // namespace chaser
