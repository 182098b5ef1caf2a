// The command line: the program runs with no argument; -h (or --help) and
// --version answer and end; anything else is refused.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace chaser {

struct command_line {
  enum class action { run, help, version, refuse };
  action what = action::run;
  std::string text;  // UTF-8 text to print: to standard output for help and
                     // version, to standard error when refused
  int status = 0;    // the exit status when the program does not run: 0 or 2
};

// Reads the arguments that follow the program's name. -h, --help and
// --version answer when they are the only argument; anything else is
// refused, named in the message: the first argument that is none of them,
// as unknown, else the second, as one too many. The argument is read in the
// locale's character set (LC_CTYPE) and shown in UTF-8, its control
// characters (C0, DEL, C1) and its bytes that are no character as \xHH.
command_line read_command_line(std::span<const char* const> arguments, std::string_view version);

}  // namespace chaser
