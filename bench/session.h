// The program that the bench measures, running in its tmux pane, and the
// steps that the bench's parts share.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "table.h"
#include "tmux_session.h"

namespace chaser::bench {

// The running program and where the bench keeps what it records of it.
struct session {
  std::string directory;
  std::string log;     // the stand-in port's
  std::string output;  // what the program writes to its terminal
  testing::tmux_session& pane;
  pid_t program;
  table& rows;
};

// The environment (NAME=value) that gives a process the stand-in port at
// 0x378, logging to log; with no log when log is empty.
std::vector<std::string> standin_environment(const std::string& log);

// Waits until row 7 shows speed after "Vitesse :"; says so on standard
// error and returns false when it does not within 20 s.
bool wait_for_speed(testing::tmux_session& pane, const std::string& speed);

// Figures of the program on its own: at the default speed (processor use,
// bytes and writes to the terminal, step lengths), and the step lengths at
// 1000 and 100 counts, which it is brought to with +.
void default_speed(session& s);
bool faster_speeds(session& s);

// Figures of the program against its yardsticks, side by side (see
// side_by_side.h): at 100 counts against the floor (processor time and
// system calls a step), and with no wait against the port alone (steps a
// second of processor time), after bytes a step there.
bool against_the_floor(session& s);
bool no_wait(session& s);

}  // namespace chaser::bench
