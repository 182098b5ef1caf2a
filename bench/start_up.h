// The program's start-up, on a pseudo-terminal of the bench's own.
#pragma once

namespace chaser::bench {

// Milliseconds from just before the program is started, with the stand-in
// port, to the moment its terminal has received the first full screen;
// -1 when it did not come within five seconds.
double start_up_ms();

}  // namespace chaser::bench
