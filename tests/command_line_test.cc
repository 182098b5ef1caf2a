#include "chaser/command_line.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

namespace chaser {
namespace {

// Arguments are read in the locale's character set: UTF-8 here.
class command_line_test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
  static command_line read(std::vector<const char*> arguments) { return read_command_line(arguments); }
};

TEST_F(command_line_test, no_argument_or_the_end_of_options_alone_runs_the_light) {
  for (const auto& arguments : std::vector<std::vector<const char*>>{{}, {"--"}}) {
    EXPECT_EQ(read(arguments).what, command_line::action::run) << arguments.size();
  }
}

TEST_F(command_line_test, h_help_and_version_alone_answer_with_status_0) {
  for (const auto& [arguments, action] : std::vector<std::pair<std::vector<const char*>, command_line::action>>{
           {{"-h"}, command_line::action::help},
           {{"--help"}, command_line::action::help},
           {{"--help", "--"}, command_line::action::help},
           {{"--version"}, command_line::action::version},
           {{"--version", "--"}, command_line::action::version},
       }) {
    const auto answer = read(arguments);
    EXPECT_EQ(answer.what, action) << arguments[0];
    EXPECT_EQ(answer.status, 0) << arguments[0];
  }
}

constexpr auto UNKNOWN = command_line::refusal::unknown_option;
constexpr auto TOO_MANY = command_line::refusal::extra_argument;

struct refused_case {
  std::vector<const char*> arguments;
  command_line::refusal why;
  std::string named;  // as a message may show it
};

TEST_F(command_line_test, any_other_argument_is_refused_with_status_2_naming_the_word_at_fault) {
  for (const auto& [arguments, why, named] : std::vector<refused_case>{
           {{"-H"}, UNKNOWN, "-H"},
           {{"-hv"}, UNKNOWN, "-hv"},
           {{"--version=2"}, UNKNOWN, "--version=2"},
           {{"--version", "-v"}, UNKNOWN, "-v"},
           {{"fichier", "--bogus"}, UNKNOWN, "--bogus"},  // a mistyped option is named first
           {{"fichier", "--help"}, TOO_MANY, "fichier"},  // the program takes no word
           {{""}, TOO_MANY, ""},
           {{"-"}, TOO_MANY, "-"},                                 // standard input, by convention: no option
           {{"\x1b[2J\r"}, TOO_MANY, "\\x1B[2J\\x0D"},             // no escape sequence reaches the terminal
           {{"-\x9b[2J"}, UNKNOWN, "-\\x9B[2J"},                   // nor a raw C1 control, invalid UTF-8 here
           {{"\xc2\x9b[2J\x7f"}, TOO_MANY, "\\xC2\\x9B[2J\\x7F"},  // nor one in UTF-8
           {{"caf\xc3\xa9"}, TOO_MANY, "caf\xc3\xa9"},             // letters stay as they are
           // What the program's reader takes for no character is shown escaped,
           // as the keys and the screen read it: beyond U+10FFFF, an overlong
           // form, a surrogate, a character cut short, one cut off at the end.
           {{"\xf4\x90\x80\x80"}, TOO_MANY, "\\xF4\\x90\\x80\\x80"},
           {{"-\xf0\x80\x81\xb1"}, UNKNOWN, "-\\xF0\\x80\\x81\\xB1"},
           {{"\xed\xa0\x80"}, TOO_MANY, "\\xED\\xA0\\x80"},
           {{"\xe2\x82x"}, TOO_MANY, "\\xE2\\x82x"},
           {{"caf\xc3"}, TOO_MANY, "caf\\xC3"},
           {{"\xf4\x8f\xbf\xbf"}, TOO_MANY, "\xf4\x8f\xbf\xbf"},  // U+10FFFF, the last, stays
           {{"--help", "extra"}, TOO_MANY, "extra"},              // -h, --help and --version stand alone
           {{"--help", "--version"}, TOO_MANY, "--version"},
           {{"-h", "--help"}, TOO_MANY, "--help"},
           {{"--version", "--version", "x"}, TOO_MANY, "--version"},
           {{"--", "x"}, TOO_MANY, "x"},  // nothing may follow the end of the options
           {{"--", "--help"}, TOO_MANY, "--help"},
           {{"--", "--bogus"}, TOO_MANY, "--bogus"},
           {{"--", "--"}, TOO_MANY, "--"},
           {{"--help", "--", "x"}, TOO_MANY, "x"},
       }) {
    const auto refused = read(arguments);
    EXPECT_EQ(refused.what, command_line::action::refuse) << named;
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.why, why) << named;
    EXPECT_EQ(refused.refused, named);
    EXPECT_FALSE(runs_the_light(arguments)) << named;
  }
}

// A copy installed set-user-ID root asks before it reads the locale, and
// must ask as the command line answers.
TEST_F(command_line_test, runs_the_light_agrees_with_the_command_line) {
  for (const auto& arguments : std::vector<std::vector<const char*>>{{}, {"--"}, {"--help"}, {"--version", "--"}}) {
    EXPECT_EQ(runs_the_light(arguments), read(arguments).what == command_line::action::run) << arguments.size();
  }
}

}  // namespace
}  // namespace chaser
