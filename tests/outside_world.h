// The fixture of the tests of the real binary that the outside world ends, stops or shakes.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {

// Whether the pane's terminal is back in its own modes, the cursor shown
// and the normal screen on.
bool terminal_given_back(tmux_session& pane);

class outside_world : public real_binary {
 protected:
  // Starts the binary on a port at 0x378 and waits for its first screen.
  std::unique_ptr<tmux_session> start_running(std::vector<std::string> command = {CHASER_BINARY});
  // Whether the pane comes to show these rows, whatever the light's value.
  static bool shows_running_screen(tmux_session& pane, const std::vector<std::string>& expected = RUNNING_SCREEN);
  // Something else writes over the screen, as wall does.
  static void write_over(tmux_session& pane);
  // q ends the program with status 0 and the terminal given back.
  static void expect_q_ends_and_gives_the_terminal_back(tmux_session& pane);
  // The port was released and closed after its last write.
  void expect_port_released();
};

// How the program ended, as its parent sees it, on a pseudo-terminal that
// takes no more output (held, as by a terminal on hold or a stalled link)
// once its first screen is shown: typed is typed, then the signals are sent
// one after the other.
struct ending_seen {
  bool ended = false;      // within a second and a half of the last signal, or of typed
  int status = 0;          // as waitpid() tells it
  termios modes_before{};  // the terminal's modes before the first signal
  termios modes{};         // and afterwards
};

ending_seen end_with_output_held(const std::vector<std::string>& env, const std::string& typed,
                                 const std::vector<int>& signals);

// Whether modes are the terminal's own: echo and line editing on.
bool modes_given_back(const termios& modes);

}  // namespace chaser::testing
