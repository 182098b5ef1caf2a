// The program run in one guest or two side by side, and the checks of a port driven or of a reason told.
#include "guest_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "guest_checks.h"

namespace chaser::testing {

guest_setup beside_a_witness(guest_setup setup) {
  setup.writing_node = "parport1";
  setup.ports = {OUR_PORT, OTHER_PORT};
  return setup;
}
namespace {

using namespace std::chrono_literals;

// The data register from the program's start: 0 where the program had the
// port at once (direct I/O), else the light where it was when the program
// took the port (once it had watched the port's node a while); then the
// next line at each step, 128 followed by 1.
void expect_running_light(const std::vector<unsigned>& data) {
  ASSERT_GE(data.size(), 3u);
  EXPECT_TRUE(data[0] == 0 || is_light(data[0])) << data[0];
  for (std::size_t i = 1; i < data.size(); ++i) {
    EXPECT_EQ(data[i], data[i - 1] == 128 || data[i - 1] == 0 ? 1u : data[i - 1] * 2) << "write " << i;
  }
}

// What the kernel wrote to the other registers while the program ran, for
// the test's log.
void print_control_writes(const qemu_guest& guest) {
  for (const auto& w : guest.writes_since_start()) {
    if (w.offset != 0) std::printf("port 0x%x register %u written: 0x%02x\n", w.port, w.offset, w.value);
  }
}

}  // namespace

std::unique_ptr<qemu_guest> started_guest(const guest_setup& setup) {
  // A guest that says nothing at all for two minutes hung in its boot,
  // before its init and long before the program: once, with every processor
  // of the machine busy, an emulated PC never got that far. Another guest
  // is booted then, so that the case tests the program rather than the
  // emulator; a guest that says why it failed is not tried again.
  auto guest = std::make_unique<qemu_guest>(setup);
  if (!guest->wait_booted(std::chrono::seconds(120)) && guest->said_nothing()) {
    std::printf("the guest said nothing in 120 s: booting another\n");
    guest = std::make_unique<qemu_guest>(setup);
  }
  if (!guest->wait_booted()) return nullptr;
  guest->start_program();
  return guest;
}

double first_light(const qemu_guest& guest) {
  for (const auto& w : writes_to(guest, OUR_PORT)) {
    if (w.offset == 0 && is_light(w.value)) return w.host_time - guest.program_start();
  }
  return -1;
}

void drives_the_port(qemu_guest& guest) {
  ASSERT_TRUE(shows_row(guest.pane(), 5, "Valeur décimale envoyée : 1"))
      << ::testing::PrintToString(guest.pane().screen());
  EXPECT_TRUE(shows_row(guest.pane(), 12, ""));
  ASSERT_TRUE(shows_row(guest.pane(), 7, "Vitesse : 5000"));
  ASSERT_TRUE(tmux_session::wait_until([&] { return !guest.data_since_start().empty(); }));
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
  const auto writes = writes_to(guest, OUR_PORT);
  EXPECT_EQ(writes.back().offset, 0u);
  EXPECT_EQ(writes.back().value, data.back());
  std::printf("%zu writes to the data register, the last 0x%02x; the first light after %.3f s\n", data.size(),
              data.back(), first_light(guest));
  print_control_writes(guest);
}

void says_why_and_writes_nothing(qemu_guest& guest, const std::string& reason) {
  EXPECT_TRUE(shows_row(guest.pane(), 12, WHY + reason)) << ::testing::PrintToString(guest.pane().screen());
  EXPECT_TRUE(shows_row(guest.pane(), 14, SIMULATED + "· ■ · · · · · ·"));
  guest.pane().send_keys("q");
  EXPECT_EQ(guest.exit_status(), 0);
  std::vector<std::string> writes;
  for (const auto& w : guest.writes_since_start()) {
    char write[48];
    std::snprintf(write, sizeof write, "0x%x register %u: 0x%02x", w.port, w.offset, w.value);
    writes.push_back(write);
  }
  EXPECT_EQ(writes, std::vector<std::string>{});
}

void side_by_side(const guest_setup& first_setup, const guest_setup& second_setup, const check_of_two& check) {
  qemu_guest first(first_setup);
  qemu_guest second(second_setup);
  ASSERT_TRUE(first.wait_booted());
  ASSERT_TRUE(second.wait_booted());
  first.start_program();
  second.start_program();
  check(first, second);
}

void as_a_user_in_lp_and_as_root(const guest_setup& setup, const check_of_two& check) {
  guest_setup as_user = setup;
  as_user.user = "lpuser";
  side_by_side(as_user, setup, check);
}

void user_told_and_root_drives_the_port(const guest_setup& setup, const std::string& why) {
  as_a_user_in_lp_and_as_root(setup, [&](qemu_guest& user, qemu_guest& root) {
    says_why_and_writes_nothing(user, why);
    drives_the_port(root);
  });
}

void told_another_ppdev_program_has_it(qemu_guest& guest) {
  EXPECT_TRUE(shows_row(guest.pane(), 12, WHY + PPDEV_USER)) << ::testing::PrintToString(guest.pane().screen());
}

}  // namespace chaser::testing
