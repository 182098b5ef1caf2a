#include "device/terminal/terminal_owner.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "device/terminal/charset.h"
#include "device/terminal/cp437.h"
#include "device/events/outside_events.h"
#include "device/terminal/terminal_restore.h"

namespace chaser {
namespace {

constexpr unsigned char BLANK = ' ';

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

void put_capability(const char* name) {
  if (const char* value = terminfo_string(name)) putp(value);
}

// Sets on the terminal the modes the program runs it in, made from those it
// was found in as raw(), noecho() and nonl() make them: no signal keys, no
// echo, no line editing, eight-bit bytes. Never waits.
void set_program_modes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// Whether the program's process group has the terminal; a terminal that
// is not the program's controlling one is taken as its own.
bool in_foreground() {
  const pid_t holder = tcgetpgrp(STDIN_FILENO);
  return holder < 0 || holder == getpgrp();
}

void draw_cell(const text_grid& grid, int row, int column) {
  if (row - 1 < LINES && column - 1 < COLS) mvwadd_wch(stdscr, row - 1, column - 1, &cells[grid.cell(row, column)]);
}

}  // namespace

terminal_owner::~terminal_owner() {
  if (!started_ || ended_) return;
  ended_ = true;
  // Ended by a signal or a failure: nothing more waits for the terminal to
  // take output. What ncurses has left to write goes nowhere; the modes and
  // the prepared strings are put back without waiting.
  if (holding_) {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
      dup2(nowhere, output_fd_);
      close(nowhere);
    }
    endwin();
    restore_terminal_now();
  }
  prepare_terminal_restore(-1, found_modes_, {});
}

void terminal_owner::take() {
  if (started_ || !in_foreground()) return;  // in the background, resume() takes it
  start();
}

void terminal_owner::start() {
  // The terminal goes into the program's modes in one step, before ncurses
  // sees it: no Ctrl+C is a signal from here on, not even for the moment
  // ncurses takes to set its modes one by one.
  if (tcgetattr(STDIN_FILENO, &found_modes_) == 0) {
    set_program_modes(found_modes_);
    found_modes_known_ = true;
  }
  // ncurses writes to a descriptor of its own for the terminal, so that it
  // can be pointed elsewhere (below, and by an ending signal).
  output_fd_ = dup(STDOUT_FILENO);
  std::FILE* output = output_fd_ >= 0 ? fdopen(output_fd_, "w") : nullptr;
  if (output == nullptr || newterm(nullptr, output, stdin) == nullptr) {
    if (found_modes_known_) tcsetattr(STDIN_FILENO, TCSANOW, &found_modes_);
    throw std::runtime_error("le terminal ne peut pas être initialisé");
  }
  started_ = true;
  holding_ = true;
  raw();  // Ctrl+C, Ctrl+Z and Ctrl+\ are keys, not signals
  noecho();
  nonl();                 // Enter is a carriage return, as on the PC
  meta(stdscr, TRUE);     // eight-bit input, for UTF-8
  leaveok(stdscr, TRUE);  // the cursor stays hidden: no need to place it
  scrollok(stdscr, FALSE);
  // ncurses would poll the keyboard twice at each refresh, to put the update
  // off while keys wait; the program's wait reads the keys itself.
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

  // The ending restore writes on a file of its own for the terminal, which
  // never blocks; the shell's open file keeps its flags.
  // Should the terminal not open again, the shell's file is used, as it is.
  const char* terminal_name = ttyname(STDOUT_FILENO);
  restore_fd_ = terminal_name != nullptr ? ::open(terminal_name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (restore_fd_ < 0) restore_fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  hold();

  // Until the screen has once been left and taken again, ncurses flushes
  // its output at every cursor movement, so that a step would reach the
  // terminal in several writes. Leaving it here, before anything is drawn,
  // makes the first refresh take it again: from then on a refresh is one
  // write of what changed. What leaving writes (the cursor shown, the
  // normal screen) goes to /dev/null, and the modes it would set fail
  // there: the terminal never sees the program let go of it.
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0 && dup2(nowhere, output_fd_) >= 0) {
    endwin();
    dup2(STDOUT_FILENO, output_fd_);
  } else {
    endwin();
  }
  if (nowhere >= 0) close(nowhere);
}

void terminal_owner::hold() {
  if (found_modes_known_) {
    set_program_modes(found_modes_);
    const std::string shown = capability(saved_cursor_ == 2 ? "cvvis" : "cnorm");
    prepare_terminal_restore(restore_fd_, found_modes_, capability("rmcup") + capability("sgr0") + shown);
  }
  holding_ = true;
}

void terminal_owner::give_back_for_now() {
  prepare_terminal_restore(-1, found_modes_, {});
  holding_ = false;
  if (saved_cursor_ >= 0) curs_set(saved_cursor_);
  endwin();
  // ncurses took the program's modes for the ones it found: the modes the
  // program found are put back here.
  if (found_modes_known_) tcsetattr(STDIN_FILENO, TCSANOW, &found_modes_);
  std::fflush(stdout);
}

void terminal_owner::give_back_for_good() {
  if (!started_ || ended_) return;
  ended_ = true;
  if (!holding_) {
    prepare_terminal_restore(-1, found_modes_, {});
    return;
  }
  show();
  give_back_for_now();
  // endwin leaves the cursor at the bottom and, where the terminal has an
  // alternate screen, shows the normal one again: clear that too, so that
  // the user sees a blank screen with the cursor at the top left.
  put_capability("clear");
  std::fflush(stdout);
}

void terminal_owner::stop(int number) {
  if (holding_ && in_foreground()) give_back_for_now();
  holding_ = false;
  stop_by(number);
}

void terminal_owner::resume() {
  // Whatever stopped the program, the shell may have set its own modes
  // meanwhile and drawn on the screen: both are the program's again.
  if (ended_ || !in_foreground()) {
    if (holding_) prepare_terminal_restore(-1, found_modes_, {});
    holding_ = false;
    return;
  }
  if (!started_) {
    start();
  } else {
    hold();
  }
  redraw_whole();
  show();
}

void terminal_owner::show() {
  // A job that runs in the background is brought to the foreground with no
  // signal (a shell continues only a stopped one): the terminal is asked,
  // at each show while it is not held.
  if (!holding_) {
    if (!ended_ && in_foreground()) resume();
    return;
  }
  if (redraw_due_) {
    draw_whole();
    return;
  }
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    const text_grid::changed_columns changed = grid_.take_changes(row);
    for (int column = changed.first; column <= changed.last; ++column) draw_cell(grid_, row, column);
  }
  wrefresh(stdscr);
}

void terminal_owner::draw_whole() {
  redraw_due_ = false;
  const bool reset = reset_due_;
  reset_due_ = false;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  werase(stdscr);
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      if (grid_.cell(row, column) != BLANK) draw_cell(grid_, row, column);
    }
  }
  grid_.forget_changes();
  clearok(curscr, TRUE);
  const bool coming_back = isendwin();
  if (reset) {
    if (found_modes_known_) {
      set_program_modes(found_modes_);
    }
    // ncurses believes the attributes plain and the cursor hidden; another
    // program may have left them otherwise, and the screen is cleared in
    // the attributes in force.
    // Written straight to ncurses' descriptor, whose buffer is empty
    // between two refreshes: ahead of the redraw, in order.
    if (!coming_back) {
      const std::string reset_bytes = capability("sgr0") + capability("civis");
      for (std::size_t done = 0; done < reset_bytes.size();) {
        const ssize_t wrote = ::write(output_fd_, reset_bytes.data() + done, reset_bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
    }
  }
  wrefresh(stdscr);
  // The first refresh after the terminal was given back shows the cursor as
  // it was then.
  if (coming_back) curs_set(0);
}

void terminal_owner::blanked() {
  if (started_) werase(stdscr);
}

void terminal_owner::ring_bell() {
  if (holding_) beep();
}

}  // namespace chaser
