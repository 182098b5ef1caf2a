#include "device/ncurses_console.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "device/cp437.h"
#include "device/terminal_type.h"

namespace chaser {
namespace {

constexpr short GREY_ON_BLACK = 1;
constexpr unsigned char BLANK = ' ';

volatile std::sig_atomic_t terminal_resized = 0;

void note_resize(int) { terminal_resized = 1; }

// The screen cells for the 256 code-page-437 bytes, made once.
std::array<cchar_t, 256> cells;

void make_cells(short pair) {
  for (int byte = 0; byte < 256; ++byte) {
    const wchar_t text[2] = {static_cast<wchar_t>(CP437_TO_UNICODE[byte]), L'\0'};
    setcchar(&cells[byte], text, A_NORMAL, pair, nullptr);
  }
}

// Uses the user's locale when its character set is UTF-8, else C.UTF-8 for
// the characters, so that the accents show on a UTF-8 terminal.
void choose_locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

ncurses_console::ncurses_console() : keys_(STDIN_FILENO) {
  for (auto& row : grid_) row.fill(BLANK);
}

ncurses_console::opening ncurses_console::open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return {nullptr, "chaser : l’entrée et la sortie standard doivent être un terminal."};
  }
  choose_locale();
  if (!terminal_type_usable()) {
    return {nullptr,
            "chaser : le type de terminal (variable TERM) est inconnu ou ne permet pas de "
            "placer le curseur."};
  }
  return {std::unique_ptr<ncurses_console>(new ncurses_console()), {}};
}

ncurses_console::~ncurses_console() {
  if (started_ && !ended_) restore_terminal();
  set_stop_listener(nullptr);
}

void ncurses_console::start() {
  // Our own resize handler, installed first, keeps ncurses from installing
  // its own; the redraw happens in the normal flow.
  struct sigaction on_resize {};
  on_resize.sa_handler = note_resize;
  sigemptyset(&on_resize.sa_mask);
  on_resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &on_resize, nullptr);

  if (newterm(nullptr, stdout, stdin) == nullptr) {
    throw std::runtime_error("le terminal ne peut pas être initialisé");
  }
  started_ = true;
  raw();  // Ctrl+C, Ctrl+Z and Ctrl+\ are keys, not signals
  noecho();
  nonl();                 // Enter is a carriage return, as on the PC
  meta(stdscr, TRUE);     // eight-bit input, for UTF-8
  leaveok(stdscr, TRUE);  // the cursor stays hidden: no need to place it
  scrollok(stdscr, FALSE);
  const int cursor = curs_set(0);
  saved_cursor_ = cursor == ERR ? -1 : cursor;

  short pair = 0;
  if (has_colors() && start_color() == OK) {
    init_pair(GREY_ON_BLACK, COLOR_WHITE, COLOR_BLACK);
    pair = GREY_ON_BLACK;
  }
  make_cells(pair);
  wbkgrndset(stdscr, &cells[BLANK]);
  set_stop_listener(this);
}

void ncurses_console::give_terminal_back() {
  if (saved_cursor_ >= 0) curs_set(saved_cursor_);
  endwin();
  std::fflush(stdout);
}

void ncurses_console::restore_terminal() {
  ended_ = true;
  set_stop_listener(nullptr);
  give_terminal_back();
  // endwin leaves the cursor at the bottom and, where the terminal has an
  // alternate screen, shows the normal one again: clear that too, so that
  // the user sees a blank screen with the cursor at the top left.
  const char* clear = tigetstr("clear");
  if (clear != nullptr && clear != reinterpret_cast<char*>(-1)) putp(clear);
  std::fflush(stdout);
}

void ncurses_console::clear_screen() {
  if (!started_) start();
  for (auto& row : grid_) row.fill(BLANK);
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
  for (const char byte : cp437) {
    if (row_ >= 1 && row_ <= SCREEN_ROWS && column_ >= 1 && column_ <= SCREEN_COLUMNS) {
      grid_[row_ - 1][column_ - 1] = static_cast<unsigned char>(byte);
      draw_cell(row_, column_);
    }
    ++column_;
  }
  if (line_end) {
    ++row_;
    column_ = 1;
  }
}

void ncurses_console::redraw_from_grid() {
  terminal_resized = 0;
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
  clearok(curscr, TRUE);
}

void ncurses_console::refresh() {
  if (!started_) start();
  act_on_outside_events();
  if (terminal_resized) redraw_from_grid();
  wrefresh(stdscr);
}

std::string ncurses_console::poll_key() {
  if (!started_) start();
  act_on_outside_events();
  return keys_.poll();  // a resize is drawn at the next refresh(), a step away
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
}

void ncurses_console::end_program() {
  if (!started_ || ended_) return;
  wrefresh(stdscr);
  restore_terminal();
}

}  // namespace chaser
