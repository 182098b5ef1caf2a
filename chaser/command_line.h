// The command line: the program runs with no argument (or "--" alone); -h
// (or --help) and --version answer and end; anything else is refused.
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
// --version answer when they are the only argument; "--" ends the options,
// and nothing may follow it. Anything else is refused, named in the
// message: the first word that begins with a dash and is no option, as an
// unknown option; else the first word that is not the one option, as one
// too many. The argument is read in the locale's character set (LC_CTYPE)
// and shown in UTF-8, its control characters (C0, DEL, C1) and its bytes
// that are no character as \xHH.
command_line read_command_line(std::span<const char* const> arguments, std::string_view version);

// Whether the arguments ask for the light to run, as read_command_line()
// reads them: none, or "--" alone. It reads no locale, so that a copy
// installed set-user-ID root can tell before it gives its rights up.
bool runs_the_light(std::span<const char* const> arguments);

// The message, ready for standard error in the locale's character set, when
// the answer to --help or --version could not be written for error number
// system_error: the system's own words where the locale translates them,
// else the error's number and name, so that the message stays French.
std::string write_failure_message(int system_error);

}  // namespace chaser
