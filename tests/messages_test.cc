#include "chaser/messages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "chaser/command_line.h"
#include "device/cp437.h"

namespace chaser {
namespace {

// The messages go out in the locale's character set: UTF-8 here; and the C
// locale's words for an error are English, so that the error's number and
// name stand in for them.
class messages_test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    ASSERT_NE(std::setlocale(LC_MESSAGES, "C"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

constexpr std::string_view NBSP = "\u00A0";

// The characters of a UTF-8 line, as columns on a terminal.
std::size_t columns(std::string_view line) {
  std::size_t count = 0;
  for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Where French typography wants a non-breaking space and the text has a
// plain one, or none: before « : ; ? ! », after « and before », and
// between a number and its unit.
std::vector<std::string> typography_faults(std::string_view text) {
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1])) != 0 && text[i] == ' ') {
      for (const std::string_view unit : {"ms", "µs", "s"}) {
        const std::string_view after = text.substr(i + 1);
        if (after.starts_with(unit) &&
            (after.size() == unit.size() || std::isalpha(static_cast<unsigned char>(after[unit.size()])) == 0)) {
          faults.push_back(std::string(text.substr(i - 1, 20)));
        }
      }
    }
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

std::string answer(std::vector<const char*> arguments) { return answer_to(read_command_line(arguments), "1.2.3"); }

TEST_F(messages_test, help_names_what_the_port_needs_and_the_rows_that_say_why) {
  const auto help = answer({"--help"});
  EXPECT_TRUE(help.starts_with("Utilisation\u00A0: chaser [-h | --help | --version]\n")) << help;
  for (const char* needed : {"parport_pc", "ppdev", "lire et d'écrire /dev/parportN", "groupe lp", "0x378", "888",
                             "unités de 50\u00A0µs", "ligne 12", "ligne 14", "-h, --help"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  EXPECT_EQ(answer({"--version"}), "chaser 1.2.3\n");
}

// A command to type stands on a line of its own, so that a copy of the line
// sends the shell nothing more: no punctuation, no non-breaking space.
TEST_F(messages_test, help_gives_each_command_as_a_line_of_its_own) {
  const auto help = answer({"--help"});
  for (const char* command :
       {"sudo modprobe -a parport_pc ppdev", "sudo adduser $USER lp", "cat /proc/sys/dev/parport/parport*/base-addr"}) {
    EXPECT_NE(help.find(std::string("        ") + command + "\n"), std::string::npos) << command;
  }
}

// Its keys as the lines of its options: what to do, in the infinitive, then
// « : » and what it does.
TEST_F(messages_test, help_fits_80_columns_in_french_typography) {
  const auto help = answer({"--help"});
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(columns(line), 80u) << line;
  EXPECT_EQ(typography_faults(help), std::vector<std::string>{});
  for (const char* key : {"accélérer\u00A0: ", "ralentir\u00A0: ", "quitter\u00A0: "}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
}

TEST_F(messages_test, a_refusal_names_the_word_and_points_to_help) {
  for (const auto& [arguments, said] : std::vector<std::pair<std::vector<const char*>, std::string>>{
           {{"--aide"}, "option inconnue «\u00A0--aide\u00A0»"},
           {{"fichier"}, "argument en trop «\u00A0fichier\u00A0»"},
           {{"\x1b[2J"}, "argument en trop «\u00A0\\x1B[2J\u00A0»"},
       }) {
    EXPECT_EQ(answer(arguments),
              "chaser\u00A0: " + said + ".\nSaisissez «\u00A0chaser --help\u00A0» pour plus d'informations.\n");
  }
}

TEST_F(messages_test, an_unusable_terminal_type_is_named_with_the_types_to_try) {
  const std::string to_try =
      "\nEssayez «\u00A0TERM=xterm-256color chaser\u00A0» dans un émulateur de terminal,\n"
      "ou «\u00A0TERM=linux chaser\u00A0» sur la console.\n";
  using fault = type_refusal::fault;
  for (const auto& [refusal, said] : std::vector<std::pair<type_refusal, std::string>>{
           {{fault::missing, ""}, "la variable TERM, qui indique le type de terminal, est vide ou absente."},
           {{fault::unknown, "no-such"}, "le type de terminal «\u00A0no-such\u00A0» (variable TERM) est inconnu."},
           {{fault::unknown, "x\x1b[2J\xc3\xa9"},  // no escape sequence reaches the terminal, nor a byte not ASCII
            "le type de terminal «\u00A0x\\x1B[2J\\xC3\\xA9\u00A0» (variable TERM) est inconnu."},
           {{fault::no_cursor_addressing, "dumb"},
            "le type de terminal «\u00A0dumb\u00A0» ne permet pas de placer le curseur."},
       }) {
    EXPECT_EQ(unusable_type_message(refusal), "chaser\u00A0: " + said + to_try) << refusal.name;
  }
}

// Every message, in one table: its words and its typography.
TEST_F(messages_test, each_message_says_what_failed_then_the_systems_error_in_french) {
  const std::system_error failed_call(EBADF, std::generic_category(), "ppoll");
  for (const auto& [message, said] : std::vector<std::pair<std::string, std::string>>{
           {not_a_terminal_message(), "l'entrée et la sortie standard doivent être reliées à un terminal."},
           {signals_unready_message(EMFILE),
            "impossible de recevoir les signaux\u00A0: erreur système nº\u00A024 (EMFILE)."},
           {write_failure_message(ENOSPC), "erreur d'écriture\u00A0: erreur système nº\u00A028 (ENOSPC)."},
           {write_failure_message(EBADF), "erreur d'écriture\u00A0: erreur système nº\u00A09 (EBADF)."},
           {write_failure_message(4095), "erreur d'écriture\u00A0: erreur système nº\u00A04095."},  // no name
           // The call's name alone, without what() English words.
           {failed_call_message(failed_call), "échec inattendu de ppoll\u00A0: erreur système nº\u00A09 (EBADF)."},
           {unexpected_failure_message("std::bad_alloc"), "erreur inattendue\u00A0: std::bad_alloc."},
       }) {
    EXPECT_EQ(message, "chaser\u00A0: " + said + "\n");
    EXPECT_EQ(typography_faults(message), std::vector<std::string>{}) << message;
  }
}

// At 80 columns no line wraps: every line the program writes, where the
// user gave it nothing long to repeat (a short argument, a short terminal
// type) and a system error is told by its number and name, as in the C
// locale.
TEST_F(messages_test, every_line_fits_80_columns) {
  using fault = type_refusal::fault;
  const std::system_error failed_call(EBADF, std::generic_category(), "tcsetattr");
  for (const std::string& text :
       {answer({"--help"}), answer({"--version"}), answer({"--aide"}), answer({"fichier"}),
        unusable_type_message({fault::missing, ""}), unusable_type_message({fault::unknown, "xterm-kitty"}),
        unusable_type_message({fault::no_cursor_addressing, "dumb"}), not_a_terminal_message(),
        signals_unready_message(EMFILE), write_failure_message(ENOSPC), failed_call_message(failed_call),
        unexpected_failure_message("std::bad_alloc"), rights_not_given_up_message()}) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(columns(line), 80u) << line;
  }
}

// Before the locale is read, as a set-user-ID copy writes when it could
// not give its rights up, the C locale's ASCII: a plain space for the
// no-break one, plain letters for accented ones.
TEST_F(messages_test, before_the_locale_is_read_a_message_is_ascii) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(rights_not_given_up_message(), "chaser : impossible de renoncer aux droits de root.\n");
  EXPECT_EQ(signals_unready_message(EMFILE),
            "chaser : impossible de recevoir les signaux : erreur systeme no 24 (EMFILE).\n");
}

// The screen's form, for a reason of row 12: the same words in code page
// 437.
TEST_F(messages_test, a_system_error_by_its_number_reads_the_same_in_utf8_and_on_the_screen) {
  EXPECT_EQ(system_error_number(EIO), "erreur système nº\u00A05 (EIO)");
  EXPECT_EQ(system_error_number_cp437(EIO), to_cp437("erreur système nº\u00A05 (EIO)").view());
}

}  // namespace
}  // namespace chaser
