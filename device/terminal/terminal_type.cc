#include "device/terminal/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace chaser {

bool terminal_type_usable() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK || status != 1) return false;
  const char* address = tigetstr("cup");
  const bool usable = address != nullptr && address != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return usable;
}

}  // namespace chaser
