// The PC's text console in a guest: the screen in code page 437, light grey on black, and the keypad's + and -.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/cp437.h"
#include "guest_checks.h"
#include "guest_runs.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The rows of the PC's text console: its glyph bytes, trailing blanks cut.
std::vector<std::string> console_rows(const std::vector<std::uint8_t>& cells) {
  std::vector<std::string> rows;
  // A row is 80 cells of two bytes each, so 4000 bytes give 25 rows. An incomplete row at the end
  // is dropped, and empty input gives no rows.
  for (std::size_t start = 0; start + 160 <= cells.size(); start += 160) {
    std::string row;
    // Each cell is a glyph byte followed by its attribute byte: steps of two take the glyphs
    // alone.
    for (std::size_t cell = start; cell < start + 160; cell += 2) row += static_cast<char>(cells[cell]);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// Attributes are the odd bytes. No cells at all counts as a failure, so a console that could not
// be read does not pass.
bool attributes_all_light_grey_on_black(const std::vector<std::uint8_t>& cells) {
  for (std::size_t cell = 1; cell < cells.size(); cell += 2) {
    if (cells[cell] != 0x07) return false;
  }
  return !cells.empty();
}

// The rows that differ from expected, each with the text waited for and
// the text seen; row 5 may show any of the eight lights' values, since the
// light goes on between two looks at the console.
std::string rows_unlike(const std::vector<std::string>& rows, const std::vector<std::string>& expected) {
  if (rows.size() != expected.size()) return "the console has " + std::to_string(rows.size()) + " rows, not 25";
  const std::string value(to_cp437("Valeur décimale envoyée : ").view());
  std::string unlike;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (row == 4) {
      const bool a_light = rows[row].rfind(value, 0) == 0 && [&] {
        const std::string number = rows[row].substr(value.size());
        for (int line = 0; line < 8; ++line) {
          if (number == std::to_string(1 << line)) return true;
        }
        return false;
      }();
      if (!a_light)
        unlike += "row 5: waited for \"" + value + "\" and 1, 2, 4, ... or 128, saw \"" + rows[row] + "\"\n";
    } else if (rows[row] != expected[row]) {
      unlike +=
          "row " + std::to_string(row + 1) + ": waited for \"" + expected[row] + "\", saw \"" + rows[row] + "\"\n";
    }
  }
  return unlike;
}

TEST_F(guest, the_pc_text_console) {
  auto guest = started_guest({.vga_console = true});
  ASSERT_TRUE(guest);
  // A generous guard: a guest on a busy host answers slowly.
  const auto shows = [&](int row, std::string_view text) -> ::testing::AssertionResult {
    std::string seen;
    if (tmux_session::wait_until(
            [&] {
              const auto rows = console_rows(guest->console_cells());
              seen = static_cast<int>(rows.size()) == 25 ? rows[row - 1] : "(no console)";
              return seen == text;
            },
            60s)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "row " << row << ": waited for \"" << text << "\", saw \"" << seen << "\"";
  };
  std::vector<std::string> expected(25);
  expected[0] = to_cp437("Contrôle du port Parallèle : Module BRIMALOUTE").view();
  expected[2] = to_cp437("Envoie des donnés en cours. . .").view();
  expected[6] = "Vitesse : 5000";
  expected[8] = "Taper Q pour qitter et - ou + pour faire varier la vitesse";
  expected[19] = to_cp437("Si vous avez des questions des trucs à me dire enoyez moi un email à :").view();
  expected[21] = to_cp437("chaser@example.org  (mom prénom c'est Dorvenlac)").view();
  std::vector<std::uint8_t> cells;
  std::string unlike;
  ASSERT_TRUE(tmux_session::wait_until(
      [&] {
        cells = guest->console_cells();
        unlike = rows_unlike(console_rows(cells), expected);
        return unlike.empty();
      },
      60s))
      << unlike;
  EXPECT_TRUE(attributes_all_light_grey_on_black(cells));

  guest->press_key("kp_add");
  EXPECT_TRUE(shows(7, "Vitesse : 4900"));
  guest->press_key("kp_subtract");
  guest->press_key("kp_subtract");
  EXPECT_TRUE(shows(7, "Vitesse : 5100"));
  guest->press_key("q");
  EXPECT_EQ(guest->exit_status(), 0);
  const auto blank = guest->console_cells();
  EXPECT_EQ(console_rows(blank), std::vector<std::string>(25, ""));
  EXPECT_TRUE(attributes_all_light_grey_on_black(blank));
}

}  // namespace
}  // namespace chaser::testing
