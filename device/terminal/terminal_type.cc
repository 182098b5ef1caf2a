#include "device/terminal/terminal_type.h"

// curses.h only for use_env()'s declaration: nothing of curses' screen is
// used, and the program links libtinfo alone.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
// term.h names every capability as a macro: these two are the type's own
// names here.
#undef bell
#undef columns

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace chaser {
namespace {

// The capability name's string, without padding, or empty.
std::string string_of(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return without_padding(value);
}

// A string of string_of() with its parameters filled in, or empty.
std::string with_parameters(const std::string& capability, int first, int second = 0) {
  if (capability.empty()) return {};
  const char* value = tiparm(capability.c_str(), first, second);
  return value != nullptr ? std::string(value) : std::string();
}

// The shorter of two ways, the first when both are as short; an empty way
// is none.
const std::string& shorter(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  return !b.empty() && b.size() < a.size() ? b : a;
}

std::string repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

}  // namespace

type_refusal why_unusable(const char* name, int fd) {
  if (name == nullptr) name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') return {};
  int status = 0;
  const bool known = setupterm(name, fd, &status) == OK && status == 1;
  if (known) del_curterm(cur_term);
  return {known ? type_refusal::fault::no_cursor_addressing : type_refusal::fault::unknown, name};
}

std::string without_padding(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.substr(at, 2) == "$<") {
      // A delay in milliseconds, with a tenth perhaps, then * (by the lines
      // touched) and / (even with flow control), in any order.
      std::size_t end = at + 2;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.' ||
                                   text[end] == '*' || text[end] == '/')) {
        ++end;
      }
      if (end > at + 2 && end < text.size() && text[end] == '>') {
        at = end;
        continue;
      }
    }
    out += text[at];
  }
  return out;
}

std::optional<terminal_type> terminal_type::load(const char* name, int fd) {
  // The size is the terminal's own (TIOCGWINSZ), never LINES or COLUMNS.
  use_env(FALSE);
  int status = 0;
  if (setupterm(name, fd, &status) != OK || status != 1) return std::nullopt;
  terminal_type type;
  const std::string address = string_of("cup");
  if (!address.empty()) {
    type.clear = string_of("clear");
    type.enter_screen = string_of("smcup");
    type.leave_screen = string_of("rmcup");
    type.hide_cursor = string_of("civis");
    type.show_cursor = string_of("cnorm");
    type.plain = string_of("sgr0");
    type.bell = string_of("bel");
    const std::string foreground = string_of("setaf");
    const std::string background = string_of("setab");
    if (tigetnum("colors") >= 8 && !foreground.empty() && !background.empty()) {
      type.colours = with_parameters(foreground, 7) + with_parameters(background, 0);
    }
    type.clears_in_colour = tigetflag("bce") > 0;
    type.scrolls_at_last_cell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    type.rows = std::max(tigetnum("lines"), 0);
    type.columns = std::max(tigetnum("cols"), 0);

    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        type.cursor_to_[row - 1][column - 1] = with_parameters(address, row - 1, column - 1);
      }
    }
    const std::string back_one = string_of("cub1"), back_many = string_of("cub");
    const std::string forward_one = string_of("cuf1"), forward_many = string_of("cuf");
    const std::string column_way = string_of("hpa");
    for (int count = 1; count <= SCREEN_COLUMNS; ++count) {
      type.left_[count - 1] = shorter(repeated(back_one, count), with_parameters(back_many, count));
      type.right_[count - 1] = shorter(repeated(forward_one, count), with_parameters(forward_many, count));
      type.to_column_[count - 1] = with_parameters(column_way, count - 1);
    }
  }
  del_curterm(cur_term);
  if (address.empty()) return std::nullopt;
  return type;
}

}  // namespace chaser
