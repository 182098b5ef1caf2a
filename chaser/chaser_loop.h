// The running light: the program's whole logic.
#pragma once

#include <cstdint>

#include "device/console.h"
#include "device/delay_timer.h"
#include "device/parallel_port.h"

namespace chaser {

// Clears the screen, sets the port's lines low, draws the fixed rows, then
// lights D0 to D7 in turn, over and over, each for the delay count, and obeys
// "+" (faster), "-" (slower), "q" and "Q" (quit). Returns the exit status, 0,
// once the user has quit and the console has given the terminal back; the
// port keeps the last pattern.
int run_chaser(console& screen, parallel_port& port, delay_timer& timer);

// The number of counts a wait of limit counts makes, as a counter that
// starts at 1 and steps by 1 while it is at most the limit: L for a whole
// limit L of 1 or more, none below 1, and no ceiling.
std::uint64_t wait_counts_for(float limit);

}  // namespace chaser
