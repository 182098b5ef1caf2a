#include "chaser/command_line.h"

#include <gtest/gtest.h>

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

TEST_F(command_line_test, no_argument_runs_the_light) { EXPECT_EQ(read({}).what, command_line::action::run); }

TEST_F(command_line_test, h_help_and_version_alone_answer_with_status_0) {
  const auto help = read({"-h"});
  EXPECT_EQ(help.what, command_line::action::help);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(read({"--help"}).text, help.text);
  EXPECT_TRUE(help.text.starts_with("Utilisation\u00A0: chaser [-h | --help | --version]\n")) << help.text;
  for (const char* needed : {"parport_pc", "ppdev", "lire et d'écrire /dev/parportN", "groupe lp", "0x378", "888",
                             "une unité vaut 50\u00A0µs", "ligne 12", "ligne 14", "-h, --help"}) {
    EXPECT_NE(help.text.find(needed), std::string::npos) << needed;
  }
  const auto version = read({"--version"});
  EXPECT_EQ(version.what, command_line::action::version);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "chaser 1.2.3\n");
}

TEST_F(command_line_test, help_fits_80_columns_in_french_typography) {
  const auto help = read({"--help"}).text;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(columns(line), 80u) << line;
  EXPECT_EQ(typography_faults(help), std::vector<std::string>{});
}

struct refused_case {
  std::vector<const char*> arguments;
  std::string named;  // as the message shows it
  std::string why = "argument inconnu";
};

TEST_F(command_line_test, any_other_argument_is_refused_with_status_2_and_a_pointer_to_help) {
  for (const auto& [arguments, named, why] : std::vector<refused_case>{
           {{"-H"}, "-H"},
           {{"-hv"}, "-hv"},
           {{"fichier", "--help"}, "fichier"},
           {{"--version=2"}, "--version=2"},
           {{""}, ""},
           {{"\x1b[2J\r"}, "\\x1B[2J\\x0D"},             // no escape sequence reaches the terminal
           {{"\x9b[2J"}, "\\x9B[2J"},                    // nor a raw C1 control, invalid UTF-8 here
           {{"\xc2\x9b[2J\x7f"}, "\\xC2\\x9B[2J\\x7F"},  // nor one in UTF-8
           {{"caf\xc3\xa9"}, "caf\xc3\xa9"},             // letters stay as they are
           {{"--help", "extra"}, "extra"},               // -h, --help and --version stand alone
           {{"-h", "extra"}, "extra"},
           {{"--version", "-v"}, "-v"},
           {{"--help", "--version"}, "--version", "argument en trop"},  // known, but one too many
           {{"-h", "--help"}, "--help", "argument en trop"},
           {{"--version", "--version", "x"}, "x"},
       }) {
    const auto refused = read(arguments);
    EXPECT_EQ(refused.what, command_line::action::refuse) << named;
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.text, "chaser\u00A0: " + why + " «\u00A0" + named +
                                "\u00A0».\nSaisissez «\u00A0chaser --help\u00A0» pour plus d'informations.\n");
  }
  EXPECT_EQ(typography_faults(read({"x"}).text), std::vector<std::string>{});
}

}  // namespace
}  // namespace chaser
