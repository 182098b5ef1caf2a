// Whether the terminal on standard output can carry a full-screen program.
#pragma once

namespace chaser {

// True when TERM names a terminal type that terminfo knows and that can
// place the cursor. Writes nothing to the terminal.
bool terminal_type_usable();

}  // namespace chaser
