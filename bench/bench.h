// The whole benchmark: the real binary in a tmux pane with the stand-in
// port, which logs every byte with a monotonic time stamp, and the table
// of what the light's timing is and what it costs, each figure with its
// goal.
#pragma once

namespace chaser::bench {

// Runs it and prints the table; with markdown, also writes the machine and
// the table there. Returns 0 when every goal holds, 1 otherwise.
int run_bench(const char* markdown);

}  // namespace chaser::bench
