// What a fault's handler puts back on the terminal before the fault ends
// the program: the modes the program found, and the bytes that leave the
// alternate screen, reset the attributes and show the cursor. The terminal's
// owner prepares it while it holds the terminal; the handler only reads it.
#pragma once

#include <termios.h>

#include <string_view>

namespace chaser {

// From now on restore_terminal_now() sets modes on terminal_fd without
// waiting for output, then writes bytes to it. terminal_fd should not
// block: bytes it does not take at once are dropped. Kept in fixed storage;
// bytes beyond 255 are dropped.
void prepare_terminal_restore(int terminal_fd, const termios& modes, std::string_view bytes);

// From now on restore_terminal_now() puts nothing back: the terminal is no
// longer the program's to restore.
void forget_terminal_restore();

// Puts back what prepare_terminal_restore() prepared, with the calls a
// signal handler may make, and forgets it. Safe in a signal handler.
void restore_terminal_now();

}  // namespace chaser
