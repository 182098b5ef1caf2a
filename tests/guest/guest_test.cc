// The real program on the real parallel-port stack: Debian's kernel with
// parport_pc and ppdev, libieee1284 as Debian ships it, in a QEMU guest
// whose port is watched from outside through QEMU's trace of its writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/cp437.h"
#include "qemu_guest.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

class guest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = guest_unavailable()) GTEST_SKIP() << *reason;
  }
};

bool shows_row(tmux_session& pane, int row, const std::string& text) {
  return tmux_session::wait_until([&] {
    const auto rows = pane.screen();
    return static_cast<int>(rows.size()) >= row && rows[row - 1] == text;
  });
}

// The data register from the program's start: 0, then 1, 2, 4, ..., 128, 1, ...
void expect_running_light(const std::vector<unsigned>& data) {
  ASSERT_GE(data.size(), 3u);
  EXPECT_EQ(data[0], 0u);
  for (std::size_t i = 1; i < data.size(); ++i) EXPECT_EQ(data[i], 1u << ((i - 1) % 8)) << "write " << i;
}

// Boots a guest and starts the program; null when the guest did not boot.
std::unique_ptr<qemu_guest> started_guest(const guest_setup& setup) {
  auto guest = std::make_unique<qemu_guest>(setup);
  if (!guest->wait_booted()) return nullptr;
  guest->start_program();
  return guest;
}

// What the kernel wrote to the other registers while the program ran, for
// the test's log.
void print_control_writes(const qemu_guest& guest) {
  for (const auto& w : guest.writes_since_start()) {
    if (w.offset != 0) std::printf("register %u written: 0x%02x\n", w.offset, w.value);
  }
}

// The light runs on the port, + and - change the delay, q ends with status
// 0 on a blank screen and leaves the port at the last light written.
void drives_the_port(qemu_guest& guest) {
  ASSERT_TRUE(shows_row(guest.pane(), 5, "Valeur décimale envoyée : 1"))
      << ::testing::PrintToString(guest.pane().screen());
  EXPECT_TRUE(shows_row(guest.pane(), 12, ""));
  ASSERT_TRUE(shows_row(guest.pane(), 7, "Vitesse : 5000"));
  guest.pane().send_keys("+");
  EXPECT_TRUE(shows_row(guest.pane(), 7, "Vitesse : 4900"));
  guest.pane().send_keys("--");
  EXPECT_TRUE(shows_row(guest.pane(), 7, "Vitesse : 5100"));
  ASSERT_TRUE(shows_row(guest.pane(), 5, "Valeur décimale envoyée : 4"));
  guest.pane().send_keys("q");
  ASSERT_EQ(guest.exit_status(), 0);
  EXPECT_TRUE(tmux_session::wait_until([&] { return guest.pane().screen() == std::vector<std::string>(25, ""); }))
      << ::testing::PrintToString(guest.pane().screen());

  const auto data = guest.data_since_start();
  expect_running_light(data);
  EXPECT_NE(data.back(), 128u);  // a key is never read after D7
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(guest.data_since_start(), data);
  // Nothing after the last light, to any register: the release writes none.
  const auto writes = guest.writes_since_start();
  EXPECT_EQ(writes.back().offset, 0u);
  EXPECT_EQ(writes.back().value, data.back());
  std::printf("%zu writes to the data register, the last 0x%02x\n", data.size(), data.back());
  print_control_writes(guest);
}

// The light runs on the screen with the reason on row 12, and the port
// gets nothing from the program.
void says_why_and_writes_nothing(qemu_guest& guest, const std::string& reason) {
  EXPECT_TRUE(shows_row(guest.pane(), 12, "Port parallèle 0x378 inaccessible : " + reason))
      << ::testing::PrintToString(guest.pane().screen());
  EXPECT_TRUE(shows_row(guest.pane(), 14, "Lumière simulée (D0 à D7) : · ■ · · · · · ·"));
  guest.pane().send_keys("q");
  EXPECT_EQ(guest.exit_status(), 0);
  // The library's own claim of the port while it lists it writes the
  // control register; the data register is the program's.
  EXPECT_TRUE(guest.data_since_start().empty());
  print_control_writes(guest);
}

TEST_F(guest, root_drives_the_port_through_ppdev) {
  auto guest = started_guest({});
  ASSERT_TRUE(guest);
  // The step period at the default delay, from the trace's time stamps.
  ASSERT_TRUE(tmux_session::wait_until([&] { return guest->data_since_start().size() >= 42; }, 30s));
  // From one light to the next: the start-up byte 0 is not a step.
  std::vector<double> lit_at, periods;
  for (const auto& w : guest->writes_since_start()) {
    if (w.offset == 0 && w.value != 0) lit_at.push_back(w.host_time);
  }
  for (std::size_t i = 1; i < lit_at.size(); ++i) periods.push_back(lit_at[i] - lit_at[i - 1]);
  std::sort(periods.begin(), periods.end());
  std::printf("step period at 5000 counts over %zu steps: median %.3f ms, 99th percentile %.3f ms\n", periods.size(),
              periods[periods.size() / 2] * 1e3, periods[periods.size() * 99 / 100] * 1e3);
  drives_the_port(*guest);
}

TEST_F(guest, a_user_in_lp_drives_the_port) {
  auto guest = started_guest({.user = "lpuser"});
  ASSERT_TRUE(guest);
  drives_the_port(*guest);
}

TEST_F(guest, a_user_not_in_lp_is_refused) {
  auto guest = started_guest({.user = "other"});
  ASSERT_TRUE(guest);
  says_why_and_writes_nothing(*guest, "accès refusé à /dev/parport0 (groupe lp)");
}

TEST_F(guest, without_ppdev_a_user_is_told_and_root_drives_the_port) {
  // Without ppdev libieee1284 reaches the port by direct I/O, which only
  // root may do.
  qemu_guest user({.modules = "parport,parport_pc", .user = "lpuser"});
  qemu_guest root({.modules = "parport,parport_pc"});
  ASSERT_TRUE(user.wait_booted());
  ASSERT_TRUE(root.wait_booted());
  user.start_program();
  root.start_program();
  says_why_and_writes_nothing(user, "module ppdev absent");
  drives_the_port(root);
}

TEST_F(guest, without_a_port_at_0x378) {
  qemu_guest no_driver({.modules = "parport,ppdev"});
  qemu_guest port_elsewhere({.port_address = 0x278});
  ASSERT_TRUE(no_driver.wait_booted());
  ASSERT_TRUE(port_elsewhere.wait_booted());
  no_driver.start_program();
  port_elsewhere.start_program();
  says_why_and_writes_nothing(no_driver, "aucun port à cette adresse");
  says_why_and_writes_nothing(port_elsewhere, "aucun port à cette adresse");
}

TEST_F(guest, a_held_port) {
  auto guest = started_guest({.port_held = true});
  ASSERT_TRUE(guest);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(shows_row(guest->pane(), 12, "Port parallèle 0x378 inaccessible : port occupé par un autre programme"))
      << ::testing::PrintToString(guest->pane().screen());
  std::printf("the held port was given up after %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  says_why_and_writes_nothing(*guest, "port occupé par un autre programme");
}

// The rows of the PC's text console: its glyph bytes, trailing blanks cut.
std::vector<std::string> console_rows(const std::vector<std::uint8_t>& cells) {
  std::vector<std::string> rows;
  for (std::size_t start = 0; start + 160 <= cells.size(); start += 160) {
    std::string row;
    for (std::size_t cell = start; cell < start + 160; cell += 2) row += static_cast<char>(cells[cell]);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

bool attributes_all_light_grey_on_black(const std::vector<std::uint8_t>& cells) {
  for (std::size_t cell = 1; cell < cells.size(); cell += 2) {
    if (cells[cell] != 0x07) return false;
  }
  return !cells.empty();
}

TEST_F(guest, the_pc_text_console) {
  auto guest = started_guest({.vga_console = true});
  ASSERT_TRUE(guest);
  const auto shows = [&](int row, std::string_view text) {
    return tmux_session::wait_until(
        [&] {
          const auto rows = console_rows(guest->console_cells());
          return static_cast<int>(rows.size()) == 25 && rows[row - 1] == text;
        },
        10s);
  };
  std::vector<std::string> expected(25);
  expected[0] = to_cp437("Contrôle du port Parallèle : Module BRIMALOUTE").view();
  expected[2] = to_cp437("Envoie des donnés en cours. . .").view();
  expected[4] = to_cp437("Valeur décimale envoyée : 1").view();
  expected[6] = "Vitesse : 5000";
  expected[8] = "Taper Q pour qitter et - ou + pour faire varier la vitesse";
  expected[19] = to_cp437("Si vous avez des questions des trucs à me dire enoyez moi un email à :").view();
  expected[21] = to_cp437("chaser@example.org  (mom prénom c'est Dorvenlac)").view();
  std::vector<std::uint8_t> cells;
  ASSERT_TRUE(tmux_session::wait_until(
      [&] {
        cells = guest->console_cells();
        return console_rows(cells) == expected;
      },
      20s))
      << ::testing::PrintToString(console_rows(cells));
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
