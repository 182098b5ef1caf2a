// A process that holds a tmux session until it is killed, for the check
// that a test killed with its tmux server running leaves nothing behind
// (check_killed_test_leaves_nothing.sh).

#include <unistd.h>

#include "tmux_session.h"

int main() {
  chaser::testing::tmux_session session({"sleep", "600"}, {});
  for (;;) pause();
}
