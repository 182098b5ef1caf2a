#include "chaser/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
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

TEST_F(command_line_test, no_argument_runs_the_light) { EXPECT_EQ(read({}).what, command_line::action::run); }

TEST_F(command_line_test, help_and_version_alone_answer_with_status_0) {
  const auto help = read({"--help"});
  EXPECT_EQ(help.what, command_line::action::help);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.text.starts_with("Utilisation : chaser")) << help.text;
  for (const char* needed : {"parport_pc", "ppdev", "/dev/parportN", "groupe lp", "0x378", "ligne 12", "ligne 14"}) {
    EXPECT_NE(help.text.find(needed), std::string::npos) << needed;
  }
  const auto version = read({"--version"});
  EXPECT_EQ(version.what, command_line::action::version);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "chaser 1.2.3\n");
}

struct refused_case {
  std::vector<const char*> arguments;
  std::string named;  // as the message shows it
  std::string why = "argument inconnu";
};

TEST_F(command_line_test, any_other_argument_is_refused_in_one_line_with_status_2_and_a_pointer_to_help) {
  for (const auto& [arguments, named, why] : std::vector<refused_case>{
           {{"-h"}, "-h"},
           {{"fichier", "--help"}, "fichier"},
           {{"--version=2"}, "--version=2"},
           {{""}, ""},
           {{"\x1b[2J\r"}, "\\x1B[2J\\x0D"},             // no escape sequence reaches the terminal
           {{"\x9b[2J"}, "\\x9B[2J"},                    // nor a raw C1 control, invalid UTF-8 here
           {{"\xc2\x9b[2J\x7f"}, "\\xC2\\x9B[2J\\x7F"},  // nor one in UTF-8
           {{"caf\xc3\xa9"}, "caf\xc3\xa9"},             // letters stay as they are
           {{"--help", "extra"}, "extra"},               // --help and --version stand alone
           {{"--version", "-v"}, "-v"},
           {{"--help", "--version"}, "--version", "argument en trop"},  // known, but one too many
           {{"--help", "--help"}, "--help", "argument en trop"},
           {{"--version", "--version", "x"}, "x"},
       }) {
    const auto refused = read(arguments);
    EXPECT_EQ(refused.what, command_line::action::refuse) << named;
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.text, "chaser : " + why + " « " + named + " » ; voir « chaser --help ».\n");
  }
}

}  // namespace
}  // namespace chaser
