// Every word the program writes for its user, in French, in one place: the
// messages on standard error, the answers to --help and --version, and the
// program's own rows of the screen (12, with why the port is out of
// reach, and 14). The fixed texts of the screen, kept exactly as they are,
// stay in screen_texts.h.
//
// The devices and the command line say what happened in facts (an enum, a
// name, an errno value); the words for those facts are chosen here. French
// typography throughout: a no-break space (U+00A0) before « : » and « ; »,
// inside « », and between a number and its unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "chaser/command_line.h"
#include "device/cp437.h"
#include "device/parallel_port.h"
#include "device/port/port_failure.h"
#include "device/terminal/terminal_type.h"

namespace chaser {

// What every message on standard error begins with, in UTF-8.
inline constexpr std::string_view MESSAGE_START = "chaser\u00A0: ";

// A message of the program, ready for standard error: MESSAGE_START, then
// what (UTF-8, without its line end), in the locale's character set (see
// charset.h), then the line end. Before use_locale_charset() is called,
// the C locale's ASCII gives the text in ASCII, a plain space for the
// no-break one: the message of a set-user-ID copy that could not give its
// rights up, written before the locale is read, is one such.
std::string message(std::string_view what);

// The same with the words of a system error at its end: « what : words. »,
// the words as system_error_words() gives them.
std::string message_with_error(std::string_view what, int system_error);

// What errno value error means, in the locale's character set: the C
// library's words where the locale translates them; else, since the C
// locale's words are English, system_error_number(error).
std::string system_error_words(int error);

// « erreur système nº N (NAME) », in UTF-8: the number, and the name that
// errno(3) gives where the C library has one.
std::string system_error_number(int error);

// The same in code page 437, for a row of the screen.
std::string system_error_number_cp437(int error);

// What a command line that does not run the light is answered with, in the
// locale's character set: the help (every line within 80 columns, for
// action::help), the program's name and version (action::version), or the
// refusal (action::refuse), which names the word refused and points to
// --help.
std::string answer_to(const command_line& command, std::string_view version);

// The messages of a program that ends with status 1, ready for standard
// error as message() makes them:
// - standard input or output is no terminal;
std::string not_a_terminal_message();
// - the terminal type cannot serve: the type named (each byte that is not
//   printable ASCII shown as \xHH) or said to be missing, then the values
//   of TERM to try;
std::string unusable_type_message(const type_refusal& refusal);
// - the signals cannot be received, for errno value system_error;
std::string signals_unready_message(int system_error);
// - the log named by CHASER_LOG could not be opened, for errno value
//   system_error (ELOOP: it is a link) or LOG_NOT_A_REGULAR_FILE;
std::string log_unopened_message(int system_error);
// - the answer to --help or --version could not be written;
std::string write_failure_message(int system_error);
// - a system call failed where the program expected no failure: the call's
//   name, as the exception names it, then the error in French words;
std::string failed_call_message(const std::system_error& failure);
// - anything else that should not have happened, as its what() says it.
std::string unexpected_failure_message(std::string_view what);

// The program's own rows of the screen, in code page 437, shown when the
// port is out of reach: row 12 begins with PORT_PROBLEM_LABEL, then the
// reason; row 14 with SIMULATED_LIGHT_LABEL, then the eight lines, D0
// first, LINE_HIGH for a high one and LINE_LOW for a low one, a blank
// between them.
inline constexpr auto PORT_PROBLEM_LABEL = to_cp437("Port parallèle 0x378 inaccessible\u00a0: ");
inline constexpr auto SIMULATED_LIGHT_LABEL = to_cp437("Chenillard simulé (D0 à D7)\u00a0: ");
inline constexpr auto LINE_HIGH = to_cp437("■");
inline constexpr auto LINE_LOW = to_cp437("·");

// The columns a reason may take on row 12: what the row leaves after
// PORT_PROBLEM_LABEL.
inline constexpr std::size_t REASON_COLUMNS = 44;

// Why the port is out of reach, from the facts device/port/ reports: the
// reason shown after PORT_PROBLEM_LABEL, as code-page-437 text of at most
// REASON_COLUMNS characters. Each says what is wrong and, in brackets, the
// command that mends it where there is one. A final failure (a copy that
// will not look again) gives its cause in short and what to do: mend it,
// then start the program again (only start it again where ppdev was
// loaded since direct I/O took the port).
std::string describe_port_failure(const port_failure& failure);

// The reason while obstacle keeps a port the program has from its lines:
// what the program would say at its start in the same case, and for a
// failed write its system error (system_error). Empty for
// port_obstacle::none, and for port_obstacle::ppdev_ready, after which
// the port is looked for again at once.
std::string obstacle_reason(port_obstacle obstacle, int system_error = 0);

// The message when a set-user-ID copy could not give root's rights up,
// ready for standard error: written before the locale is read, so in ASCII.
std::string rights_not_given_up_message();

}  // namespace chaser
