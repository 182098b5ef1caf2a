#include "chaser/command_line.h"

#include <cstdio>
#include <vector>

#include "device/terminal/charset.h"
#include "device/utf8.h"

namespace chaser {
namespace {

void append_escaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
    out += escaped;
  }
}

// The argument, read in the locale's character set (a UTF-8 one by the
// program's one rule, utf8.h), as UTF-8 that can be shown on a terminal:
// control characters (C0, DEL and C1), which could move the cursor or
// change colours, and bytes that are no character are written out as
// \xHH, byte by byte as they were given.
std::string shown(std::string_view argument) {
  std::string out;
  std::size_t i = 0;
  while (i < argument.size()) {
    const utf8_character character = next_locale_character(argument, i);
    if (character.length == 0) {
      append_escaped(out, argument.substr(i, character.skip));
      i += character.skip;
      continue;
    }
    const char32_t code = character.c;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      append_escaped(out, argument.substr(i, character.length));
    } else {
      append_utf8(out, code);
    }
    i += character.length;
  }
  return out;
}

bool is_help(std::string_view argument) { return argument == "-h" || argument == "--help"; }
bool is_option(std::string_view argument) { return is_help(argument) || argument == "--version"; }

// A word the program reads as an option: it begins with a dash and is more
// than a dash alone, which names standard input by convention.
bool looks_like_option(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

command_line refused(command_line::refusal why, std::string_view argument) {
  return {command_line::action::refuse, why, shown(argument), 2};
}

}  // namespace

command_line read_command_line(std::span<const char* const> arguments) {
  // "--" ends the options: every word after it is an operand, and the
  // program takes none. An option is known only before it.
  std::size_t options_end = 0;
  while (options_end < arguments.size() && std::string_view(arguments[options_end]) != "--") ++options_end;
  const auto options = arguments.first(options_end);
  const auto operands = arguments.subspan(options_end == arguments.size() ? options_end : options_end + 1);

  // A mistyped option is named first, wherever it stands.
  for (const char* argument : options) {
    const std::string_view given(argument);
    if (looks_like_option(given) && !is_option(given)) return refused(command_line::refusal::unknown_option, given);
  }
  // What is left is one known option at most, alone: a word that is no
  // option, an operand or a second option is one too many.
  std::vector<std::string_view> words(options.begin(), options.end());
  words.insert(words.end(), operands.begin(), operands.end());
  if (words.empty()) return {};
  if (options.empty() || !is_option(words[0])) return refused(command_line::refusal::extra_argument, words[0]);
  if (words.size() > 1) return refused(command_line::refusal::extra_argument, words[1]);
  command_line answer;
  answer.what = is_help(words[0]) ? command_line::action::help : command_line::action::version;
  return answer;
}

bool runs_the_light(std::span<const char* const> arguments) {
  return arguments.empty() || (arguments.size() == 1 && std::string_view(arguments[0]) == "--");
}

}  // namespace chaser
