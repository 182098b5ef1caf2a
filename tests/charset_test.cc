// The real binary under single-byte locales, on a pseudo-terminal read byte
// for byte: everything it writes is in the locale's set (Latin-1, KOI8-R),
// with stand-ins for what the set lacks, no UTF-8 and no C1 control. The
// locales are built for the test with localedef.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_run.h"
#include "real_binary.h"
#include "scratch_path.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

const std::string LATIN1_LOCALE = "fr_FR.ISO-8859-1";
// A single-byte set that has ■ and · on bytes a terminal takes for C1
// controls (0x94 and 0x9E).
const std::string KOI8R_LOCALE = "ru_RU.KOI8-R";

// Whether bytes hold a UTF-8 sequence of a character beyond ASCII.
bool has_utf8_sequence(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The bytes that follow a lead in a whole sequence: a Latin-1 « é » then
    // a no-break space (0xE9 0xA0) is no sequence.
    std::size_t following = 0;
    if (lead >= 0xC2 && lead <= 0xDF) following = 1;
    if (lead >= 0xE0 && lead <= 0xEF) following = 2;
    if (lead >= 0xF0 && lead <= 0xF4) following = 3;
    if (following == 0 || i + following >= bytes.size()) continue;
    bool whole = true;
    for (std::size_t j = 1; j <= following; ++j)
      whole = whole && (static_cast<unsigned char>(bytes[i + j]) & 0xC0) == 0x80;
    if (whole) return true;
  }
  return false;
}

class single_byte_locale : public real_binary {
 protected:
  static void SetUpTestSuite() {
    std::string directory = scratch_template("chaser-locale-");
    if (mkdtemp(directory.data()) == nullptr) return;
    locale_path_ = directory;
    int status = -1;
    run_command({"localedef", "-i", "fr_FR", "-f", "ISO-8859-1", locale_path_ + "/" + LATIN1_LOCALE}, {}, &status);
    run_command({"localedef", "-i", "ru_RU", "-f", "KOI8-R", locale_path_ + "/" + KOI8R_LOCALE}, {}, &status);
  }
  static void TearDownTestSuite() {
    if (!locale_path_.empty()) std::filesystem::remove_all(locale_path_);
  }
  void SetUp() override {
    real_binary::SetUp();
    if (IsSkipped()) return;
    for (const char* source : {"locales/fr_FR", "locales/ru_RU", "charmaps/ISO-8859-1.gz", "charmaps/KOI8-R.gz"}) {
      if (!std::filesystem::exists(std::string("/usr/share/i18n/") + source)) {
        GTEST_SKIP() << "locales not installed: localedef has no /usr/share/i18n/" << source;
      }
    }
    ASSERT_TRUE(std::filesystem::is_directory(locale_path_ + "/" + LATIN1_LOCALE)) << "localedef failed";
  }
  // The program's environment with the test's locale: LC_ALL gives every
  // category, an empty LANGUAGE lets none of the environment's language
  // list choose the messages' words.
  std::vector<std::string> in_locale(std::vector<std::string> settings = {},
                                     const std::string& locale = LATIN1_LOCALE) const {
    settings.push_back("LC_ALL=" + locale);
    settings.push_back("LANGUAGE=");
    settings.push_back("LOCPATH=" + locale_path_);
    return environment(settings);
  }

  static inline std::string locale_path_;
};

// Runs the binary on a pseudo-terminal until its output holds until, types
// q, and returns all it wrote.
std::string run_on_pty(const std::vector<std::string>& env, const std::string& until) {
  pty_run program({CHASER_BINARY}, env);
  if (program.read_until(until, 10s)) program.type("q");
  program.wait_for_end(10s);
  return program.output();
}

TEST_F(single_byte_locale, the_screen_is_latin1_with_stand_ins_for_what_latin1_lacks) {
  // No port: rows 12 and 14 show, with the ■ that Latin-1 lacks.
  const std::string output = run_on_pty(in_locale(), "Dorvenlac)");
  for (const std::string expected : {
           "Contr\xf4le du port Parall\xe8le : Module BRIMALOUTE",
           "Valeur d\351cimale envoy\351e : ",
           "Port parall\xe8le 0x378 inaccessible\xa0: inconnu du noyau (sudo modprobe parport_pc)",
           "Chenillard simul\351 (D0 \340 D7)\xa0: # \267 \267",
           "(mom pr\xe9nom c'est Dorvenlac)",
       }) {
    EXPECT_NE(output.find(expected), std::string::npos) << expected;
  }
  EXPECT_FALSE(has_utf8_sequence(output));
}

TEST_F(single_byte_locale, a_single_byte_set_never_gets_a_c1_control_for_a_character) {
  ASSERT_TRUE(std::filesystem::is_directory(locale_path_ + "/" + KOI8R_LOCALE)) << "localedef failed";
  const std::string output = run_on_pty(in_locale({}, KOI8R_LOCALE), "Dorvenlac)");
  EXPECT_NE(output.find("Chenillard simule (D0 a D7) : # . . . . . . ."), std::string::npos) << output;
  for (const char byte : output) {
    const auto value = static_cast<unsigned char>(byte);
    EXPECT_FALSE(value >= 0x80 && value <= 0x9F) << "byte " << int(value);
  }
}

TEST_F(single_byte_locale, a_set_without_the_ordinal_sign_writes_no_as_no) {
  ASSERT_TRUE(std::filesystem::is_directory(locale_path_ + "/" + KOI8R_LOCALE)) << "localedef failed";
  // The help sent to a full disk: the error, untranslated in the C locale's
  // messages, is told by its number, after « nº », which KOI8-R lacks.
  int status = -1;
  std::string error;
  // The character set alone is KOI8-R's, the messages the C locale's: an
  // empty LC_ALL and LANG, which count as unset, leave LC_CTYPE and
  // LC_MESSAGES in charge, whatever locale the tests run under.
  const auto out = run_command({"sh", "-c", "exec \"$0\" --help >/dev/full", CHASER_BINARY},
                               environment({"LC_ALL=", "LANG=", "LANGUAGE=", "LC_MESSAGES=C",
                                            "LC_CTYPE=" + KOI8R_LOCALE, "LOCPATH=" + locale_path_}),
                               &status, &error);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(error, "chaser : erreur d'ecriture : erreur systeme no 28 (ENOSPC).\n");
  EXPECT_EQ(status, 1);
}

TEST_F(single_byte_locale, help_and_messages_are_latin1_too) {
  struct message_case {
    std::vector<std::string> arguments;
    std::string expected;  // a part of standard output, or of standard error
  };
  for (const auto& [arguments, expected] : std::vector<message_case>{
           {{"--help"}, "(registre de donn\351es \340 l'adresse 0x378)"},
           {{"--help"}, "(\xab\xa0Port parall\xe8le 0x378 inaccessible\xa0: ...\xa0\xbb)"},
           {{"caf\xe9s"},
            "chaser\xa0: argument en trop \xab\xa0"
            "caf\xe9s\xa0\xbb.\nSaisissez \xab\xa0"
            "chaser --help\xa0\xbb pour plus d'informations.\n"},
           {{"\x9b[2J"}, "\xab\xa0\\x9B[2J\xa0\xbb"},
       }) {
    std::vector<std::string> argv = {CHASER_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int status = -1;
    std::string error;
    const auto out = run_command(argv, in_locale(), &status, &error);
    ASSERT_TRUE(out.has_value());
    const std::string written = *out + error;
    EXPECT_NE(written.find(expected), std::string::npos) << expected << "\n" << written;
    EXPECT_FALSE(has_utf8_sequence(written)) << written;
  }
}

}  // namespace
}  // namespace chaser::testing
