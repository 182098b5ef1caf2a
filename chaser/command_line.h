// The command line: the program runs with no argument (or "--" alone); -h
// (or --help) and --version answer and end; anything else is refused.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace chaser {

struct command_line {
  enum class action { run, help, version, refuse };
  // Why a command line is refused: a word that begins with a dash and is
  // no option, or one word too many.
  enum class refusal { unknown_option, extra_argument };
  action what = action::run;
  refusal why = refusal::unknown_option;  // when refused
  std::string refused;                    // when refused: the word, in UTF-8 as a
                                          // terminal may show it
  int status = 0;                         // the exit status when the program does not run: 0 or 2
};

// Reads the arguments that follow the program's name. -h, --help and
// --version answer when they are the only argument; "--" ends the options,
// and nothing may follow it. Anything else is refused, with the word to
// name: the first word that begins with a dash and is no option, as an
// unknown option; else the first word that is not the one option, as one
// too many. The word is read in the locale's character set (LC_CTYPE) and
// given in UTF-8, its control characters (C0, DEL, C1) and its bytes that
// are no character as \xHH. The words the program answers with are in
// messages.h.
command_line read_command_line(std::span<const char* const> arguments);

// Whether the arguments ask for the light to run, as read_command_line()
// reads them: none, or "--" alone. It reads no locale, so that a copy
// installed set-user-ID root can tell before it gives its rights up.
bool runs_the_light(std::span<const char* const> arguments);

}  // namespace chaser
