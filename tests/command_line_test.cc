#include "chaser/command_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <sstream>
#include <string>
#include <vector>

namespace chaser {
namespace {

// Arguments are read in the locale's character set: UTF-8 here.
class command_line_test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
  static command_line read(std::vector<const char*> arguments) { return read_command_line(arguments, "1.2.3"); }
};

constexpr std::string_view NBSP = "\u00A0";

// The characters of a UTF-8 line, as columns on a terminal.
std::size_t columns(std::string_view line) {
  std::size_t count = 0;
  for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Where French typography wants a non-breaking space and the text has a
// plain one, or none: before « : ; ? ! », after « and before ».
std::vector<std::string> typography_faults(std::string_view text) {
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool before_mark = text.substr(i, 1).find_first_of(":;?!") == 0 || text.substr(i).starts_with("»");
    const bool after_open = i >= 2 && text.substr(i - 2, 2) == "«";
    if (before_mark && i > 0 && text[i - 1] == ' ') faults.push_back(std::string(text.substr(i - 1, 20)));
    if (after_open && !text.substr(i).starts_with(NBSP)) faults.push_back(std::string(text.substr(i - 2, 20)));
    if (text.substr(i).starts_with("»") && !text.substr(0, i).ends_with(NBSP)) {
      faults.push_back(std::string(text.substr(i > 20 ? i - 20 : 0, 22)));
    }
  }
  return faults;
}

TEST_F(command_line_test, no_argument_or_the_end_of_options_alone_runs_the_light) {
  for (const auto& arguments : std::vector<std::vector<const char*>>{{}, {"--"}}) {
    EXPECT_EQ(read(arguments).what, command_line::action::run) << arguments.size();
  }
}

TEST_F(command_line_test, h_help_and_version_alone_answer_with_status_0) {
  const auto help = read({"-h"});
  EXPECT_EQ(help.what, command_line::action::help);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(read({"--help"}).text, help.text);
  EXPECT_EQ(read({"--help", "--"}).text, help.text);
  EXPECT_TRUE(help.text.starts_with("Utilisation\u00A0: chaser [-h | --help | --version]\n")) << help.text;
  for (const char* needed : {"parport_pc", "ppdev", "lire et d'écrire /dev/parportN", "groupe lp", "0x378", "888",
                             "une unité vaut 50\u00A0µs", "ligne 12", "ligne 14", "-h, --help"}) {
    EXPECT_NE(help.text.find(needed), std::string::npos) << needed;
  }
  const auto version = read({"--version"});
  EXPECT_EQ(version.what, command_line::action::version);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "chaser 1.2.3\n");
  EXPECT_EQ(read({"--version", "--"}).text, version.text);
}

// A command to type stands on a line of its own, so that a copy of the line
// sends the shell nothing more: no punctuation, no non-breaking space.
TEST_F(command_line_test, help_gives_each_command_as_a_line_of_its_own) {
  const auto help = read({"--help"}).text;
  for (const char* command :
       {"sudo modprobe -a parport_pc ppdev", "sudo adduser $USER lp", "cat /proc/sys/dev/parport/parport*/base-addr"}) {
    EXPECT_NE(help.find(std::string("        ") + command + "\n"), std::string::npos) << command;
  }
}

TEST_F(command_line_test, help_fits_80_columns_in_french_typography) {
  const auto help = read({"--help"}).text;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(columns(line), 80u) << line;
  EXPECT_EQ(typography_faults(help), std::vector<std::string>{});
}

constexpr const char* UNKNOWN = "option inconnue";
constexpr const char* TOO_MANY = "argument en trop";

struct refused_case {
  std::vector<const char*> arguments;
  std::string why;
  std::string named;  // as the message shows it
};

TEST_F(command_line_test, any_other_argument_is_refused_with_status_2_and_a_pointer_to_help) {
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
           {{"--help", "extra"}, TOO_MANY, "extra"},               // -h, --help and --version stand alone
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
    EXPECT_EQ(refused.text, "chaser\u00A0: " + why + " «\u00A0" + named +
                                "\u00A0».\nSaisissez «\u00A0chaser --help\u00A0» pour plus d'informations.\n");
    EXPECT_FALSE(runs_the_light(arguments)) << named;
  }
  EXPECT_EQ(typography_faults(read({"x"}).text), std::vector<std::string>{});
}

// A copy installed set-user-ID root asks before it reads the locale, and
// must ask as the command line answers.
TEST_F(command_line_test, runs_the_light_agrees_with_the_command_line) {
  for (const auto& arguments : std::vector<std::vector<const char*>>{{}, {"--"}, {"--help"}, {"--version", "--"}}) {
    EXPECT_EQ(runs_the_light(arguments), read(arguments).what == command_line::action::run) << arguments.size();
  }
}

// The C locale's words for an error are English: the number and the name
// stand in for them.
TEST_F(command_line_test, a_failed_write_is_told_in_french_with_the_errors_number_and_name) {
  ASSERT_NE(std::setlocale(LC_MESSAGES, "C"), nullptr);
  for (const auto& [error, said] : std::vector<std::pair<int, std::string>>{
           {ENOSPC, "erreur système nº\u00A028 (ENOSPC)"},
           {EBADF, "erreur système nº\u00A09 (EBADF)"},
           {4095, "erreur système nº\u00A04095"},  // no name
       }) {
    EXPECT_EQ(write_failure_message(error), "chaser\u00A0: erreur d'écriture\u00A0: " + said + ".\n");
  }
}

}  // namespace
}  // namespace chaser
