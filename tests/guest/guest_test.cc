// The real program on the real parallel-port stack: Debian's kernel with
// parport_pc, ppdev and lp, in QEMU guests whose ports are watched from
// outside through QEMU's trace of the writes to their registers.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/cp437.h"
#include "guest_checks.h"
#include "qemu_guest.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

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
    if (w.offset != 0) std::printf("port 0x%x register %u written: 0x%02x\n", w.port, w.offset, w.value);
  }
}

// Seconds from the program's start to its first light (1 on the data
// register of the port at 0x378), or a negative number without one.
double first_light(const qemu_guest& guest) {
  for (const auto& w : writes_to(guest, OUR_PORT)) {
    if (w.offset == 0 && w.value == 1) return w.host_time - guest.program_start();
  }
  return -1;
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
  const auto writes = writes_to(guest, OUR_PORT);
  EXPECT_EQ(writes.back().offset, 0u);
  EXPECT_EQ(writes.back().value, data.back());
  std::printf("%zu writes to the data register, the last 0x%02x; the first light after %.3f s\n", data.size(),
              data.back(), first_light(guest));
  print_control_writes(guest);
}

// The light runs on the screen with the reason on row 12, and no register
// of any port is written: no claim of the kernel's succeeded, and the
// program wrote nothing.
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

// Two guests set up alike, side by side, the program started in both: in
// one a user in lp runs it, in the other root; then check(user, root).
using check_of_two = std::function<void(qemu_guest&, qemu_guest&)>;

// Two guests booted side by side, the program started in both; then
// check(first, second).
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

// In one guest a user in lp is told why, and nothing is written; in the
// other root drives the port.
void user_told_and_root_drives_the_port(const guest_setup& setup, const std::string& why) {
  as_a_user_in_lp_and_as_root(setup, [&](qemu_guest& user, qemu_guest& root) {
    says_why_and_writes_nothing(user, why);
    drives_the_port(root);
  });
}

TEST_F(guest, without_ppdev_a_user_is_told_and_root_drives_the_port) {
  // Without ppdev the program reaches the port by direct I/O, which only
  // root may do.
  user_told_and_root_drives_the_port({.modules = "parport,parport_pc"}, "ppdev non chargé (sudo modprobe ppdev)");
}

TEST_F(guest, without_a_port_at_0x378) {
  side_by_side({.modules = "parport,ppdev"}, {.ports = {OTHER_PORT}}, [](qemu_guest& no_driver, qemu_guest& elsewhere) {
    says_why_and_writes_nothing(no_driver, "inconnu du noyau (sudo modprobe parport_pc)");
    says_why_and_writes_nothing(elsewhere, "inconnu du noyau (sudo modprobe parport_pc)");
  });
}

// Waits for row 12 to say that another ppdev program has the port.
void told_another_ppdev_program_has_it(qemu_guest& guest) {
  EXPECT_TRUE(shows_row(guest.pane(), 12, WHY + PPDEV_USER)) << ::testing::PrintToString(guest.pane().screen());
}

TEST_F(guest, a_port_held_by_another_ppdev_program) {
  // Held with a plain claim, or alone (PPEXCL): either way its file is
  // registered on the port, and the program asks the kernel for nothing.
  side_by_side({.held_node = "parport0"}, {.held_node = "parport0", .held_exclusively = true},
               [](qemu_guest& shared, qemu_guest& alone) {
                 for (auto* guest : {&shared, &alone}) {
                   SCOPED_TRACE(guest == &shared ? "held" : "held alone");
                   says_why_and_writes_nothing(*guest, PPDEV_USER);
                 }
               });
}

TEST_F(guest, ppdev_loaded_without_its_node) {
  // A user is told which node is missing; root, with nobody holding the
  // port, reaches it by direct I/O as without ppdev.
  user_told_and_root_drives_the_port({.removed_node = "parport0"}, "/dev/parport0 absent (sudo udevadm trigger)");
}

TEST_F(guest, root_with_the_port_held_and_no_node) {
  // Root could reach the port by direct I/O, but another ppdev program
  // has it.
  auto guest = started_guest({.held_node = "parport0", .removed_node = "parport0"});
  ASSERT_TRUE(guest);
  says_why_and_writes_nothing(*guest, PPDEV_USER);
}

TEST_F(guest, root_without_ppdev_during_a_print_job) {
  // Root could reach the port by direct I/O, but the printer driver holds
  // it for a job: the data register gets the job's bytes and no other.
  auto guest = started_guest({.modules = "parport,parport_pc,lp", .printing_to = "lp0"});
  ASSERT_TRUE(guest);
  EXPECT_TRUE(shows_row(guest->pane(), 12, WHY + BUSY)) << ::testing::PrintToString(guest->pane().screen());
  guest->pane().send_keys("q");
  EXPECT_EQ(guest->exit_status(), 0);
  const auto data = guest->data_since_start();
  std::vector<unsigned> not_the_jobs;
  std::copy_if(data.begin(), data.end(), std::back_inserter(not_the_jobs), [](unsigned v) { return v != 'U'; });
  EXPECT_GT(data.size(), 100u);  // the job went on meanwhile
  EXPECT_EQ(not_the_jobs, std::vector<unsigned>{});
  std::printf("%zu bytes of the print job on the data register while the program ran\n", data.size());
}

TEST_F(guest, another_ppdev_user_is_not_stalled_by_a_held_port) {
  // Another program writes the port at 0x278 every 5 ms through ppdev,
  // whose ioctls share one lock: a claim that waited for the held 0x378
  // would keep it, and stall that program as long.
  qemu_guest guest({.held_node = "parport1", .writing_node = "parport0", .ports = {OTHER_PORT, OUR_PORT}});
  ASSERT_TRUE(guest.wait_booted());
  guest.start_program();
  told_another_ppdev_program_has_it(guest);
  std::this_thread::sleep_for(1500ms);  // as long as a claim's old limit, and more
  const double ended = host_now();
  const auto writes = guest.all_writes();
  const double started = guest.program_start();
  const double longest = longest_gap(writes, OTHER_PORT, started, ended);
  std::printf("the other program's longest gap between writes: %.0f ms; the guest's pacer's %.0f ms\n", longest * 1e3,
              longest_gap(writes, PACE_PORT, started, ended) * 1e3);
  EXPECT_LE(longest, gap_limit(writes, started, ended, 0.100));
  guest.pane().send_keys("q");
  EXPECT_EQ(guest.exit_status(), 0);
  EXPECT_TRUE(writes_to(guest, OUR_PORT).empty());
}

TEST_F(guest, stops_and_continues_while_it_starts_on_a_held_port) {
  // Stops and continues while the program starts never make it claim the
  // port twice: when the holder lets go, the kernel does not oops, and a
  // new copy drives the port.
  auto guest = started_guest({.held_node = "parport0"});
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->ask("stops 10", "stopped "), "10");
  told_another_ppdev_program_has_it(*guest);
  const auto released = guest->ask("release", "released");
  std::printf("the holder, killed: %s\n", released ? (released->empty() ? "ended" : released->c_str()) : "no answer");
  EXPECT_EQ(released, "");
  std::this_thread::sleep_for(1s);
  const auto oopses = guest->ask("oopses", "oopses ");
  std::printf("lines of an oops in the kernel's log: %s\n", oopses.value_or("no answer").c_str());
  EXPECT_EQ(oopses, "0");  // none, and so no line of one after the count
  guest->pane().send_keys("q");
  ASSERT_EQ(guest->exit_status(), 0);
  guest->start_program();
  drives_the_port(*guest);
}

// With ports at 0x278 (parport0) and 0x378 (parport1), /dev/parport1 made
// a node of parport0's minor or a link to /dev/parport0: nothing is
// written to either port, for a user in lp and for root.
void a_node_that_leads_to_the_other_port(const std::string& node_case) {
  as_a_user_in_lp_and_as_root({.node_case = node_case, .ports = {OTHER_PORT, OUR_PORT}},
                              [](qemu_guest& user, qemu_guest& root) {
                                for (auto* guest : {&user, &root}) {
                                  SCOPED_TRACE(guest == &user ? "a user in lp" : "root");
                                  says_why_and_writes_nothing(*guest, "/dev/parport1 désigne un autre port");
                                  std::printf("%zu writes to 0x278-0x27a\n", writes_to(*guest, OTHER_PORT).size());
                                }
                              });
}

TEST_F(guest, a_node_of_the_other_ports_minor) { a_node_that_leads_to_the_other_port("other-minor"); }

TEST_F(guest, a_link_to_the_other_ports_node) { a_node_that_leads_to_the_other_port("link-to-other"); }

TEST_F(guest, a_link_to_the_ports_own_node) {
  // /dev/parport1 is a link to the node of the port at 0x378, moved away:
  // the link leads to the port, which is driven.
  auto guest = started_guest({.user = "lpuser", .node_case = "link-to-ours", .ports = {OTHER_PORT, OUR_PORT}});
  ASSERT_TRUE(guest);
  drives_the_port(*guest);
  EXPECT_TRUE(writes_to(*guest, OTHER_PORT).empty());
}

TEST_F(guest, a_node_of_root_alone_for_a_user_in_lp) {
  // The user is in lp, but the node is root's alone: what the node allows
  // is said, not the group.
  auto guest = started_guest({.user = "lpuser", .node_case = "root-0600"});
  ASSERT_TRUE(guest);
  says_why_and_writes_nothing(*guest, "accès refusé (/dev/parport0 root:root 0600)");
}

TEST_F(guest, direct_io_yields_to_a_print_job) {
  // Root without ppdev drives the port by direct I/O; lp then prints a job
  // of 200 kB: while lp holds the port the light runs on the screen only,
  // and none of its bytes falls among the job's; after the job it is back
  // on the port.
  auto guest = started_guest({.modules = "parport,parport_pc,lp"});
  ASSERT_TRUE(guest);
  ASSERT_TRUE(shows_row(guest->pane(), 5, "Valeur décimale envoyée : 4"))
      << ::testing::PrintToString(guest->pane().screen());
  EXPECT_EQ(guest->pane().screen()[11], "");
  const auto pread = guest->ask("pread", "pread ");
  std::printf("the kernel's holder read again: %s (%s)\n", pread.value_or("no answer").c_str(),
              chosen_acceleration().c_str());
  bool told = false;
  std::thread job([&] { EXPECT_EQ(guest->ask("print 204800", "printed", 180s), ""); });
  told = tmux_session::wait_until([&] {
    const auto rows = guest->pane().screen();
    return rows.size() >= 14 && rows[11] == WHY + BUSY && rows[13].starts_with(SIMULATED);
  });
  job.join();
  EXPECT_TRUE(told) << ::testing::PrintToString(guest->pane().screen());
  EXPECT_TRUE(shows_row(guest->pane(), 12, ""));
  EXPECT_TRUE(shows_row(guest->pane(), 14, ""));
  std::this_thread::sleep_for(2s);
  guest->pane().send_keys("q");
  EXPECT_EQ(guest->exit_status(), 0);

  const auto data = guest->data_since_start();
  const auto first = std::find(data.begin(), data.end(), unsigned{'U'});
  const auto last = std::find(data.rbegin(), data.rend(), unsigned{'U'}).base();
  ASSERT_NE(first, data.end());
  const auto among_the_job = std::count_if(first, last, [](unsigned v) { return v != 'U'; });
  const auto lights_after = std::count_if(last, data.end(), is_light);
  std::printf("%td bytes of the job, %td others among them, %td lights after it\n", std::count(first, last, 'U'),
              among_the_job, lights_after);
  EXPECT_EQ(std::count(first, last, 'U'), 204800);
  EXPECT_EQ(among_the_job, 0);
  EXPECT_GE(lights_after, 4);
  EXPECT_TRUE(std::all_of(data.begin(), first, [](unsigned v) { return v == 0 || is_light(v); }));
}

// Two ports, given to parport_pc in the order of ports: the program drives
// the one at 0x378 whether the other is free or held by another program,
// never writes a register of the other, and lights as early when it is
// held as when it is free.
void drives_our_port_of_two(const std::vector<std::uint16_t>& ports) {
  const std::string other_node = ports[0] == OTHER_PORT ? "parport0" : "parport1";
  side_by_side({.ports = ports}, {.held_node = other_node, .ports = ports}, [](qemu_guest& free, qemu_guest& held) {
    for (auto* guest : {&free, &held}) {
      SCOPED_TRACE(guest == &free ? "the other port free" : "the other port held");
      drives_the_port(*guest);
      EXPECT_TRUE(writes_to(*guest, OTHER_PORT).empty());
    }
    ASSERT_GT(first_light(free), 0);
    ASSERT_GT(first_light(held), 0);
    // Both guests start together, and are as slow as the machine makes
    // them: the held one lights in proportion as early.
    EXPECT_LE(first_light(held), 2 * first_light(free) + 0.5);
  });
}

TEST_F(guest, two_ports_0x278_first) { drives_our_port_of_two({OTHER_PORT, OUR_PORT}); }

TEST_F(guest, two_ports_0x378_first) { drives_our_port_of_two({OUR_PORT, OTHER_PORT}); }

TEST_F(guest, the_printer_driver_loaded) {
  // lp has a device on both ports, so the kernel grants 0x378 to nobody
  // alone: the program's file is registered beside lp's, and has the port
  // claimed (the kernel's list of the port's devices names lp alone). While
  // the light runs lp writes to neither port.
  auto guest = started_guest({.modules = "parport,parport_pc,ppdev,lp", .ports = {OTHER_PORT, OUR_PORT}});
  ASSERT_TRUE(guest);
  ASSERT_TRUE(shows_row(guest->pane(), 5, "Valeur décimale envoyée : 1"));
  EXPECT_EQ(guest->port_devices(), "parport0: active lp parport1: active lp");
  EXPECT_EQ(guest->ask("holders", "holders "), "parport0: none parport1: ppdev1");
  drives_the_port(*guest);
  EXPECT_TRUE(writes_to(*guest, OTHER_PORT).empty());
}

TEST_F(guest, a_set_user_id_copy_run_by_a_user_not_in_lp) {
  // The copy claims the port as root, then runs as the user alone: every
  // ID of the running program, real, effective, saved and file system, and
  // its groups are the user's (other: 1001, and in the group audio, 29).
  auto guest = started_guest({.user = "other", .set_user_id = true});
  ASSERT_TRUE(guest);
  ASSERT_TRUE(shows_row(guest->pane(), 5, "Valeur décimale envoyée : 1"))
      << ::testing::PrintToString(guest->pane().screen());
  EXPECT_EQ(guest->program_ids(), "Uid: 1001 1001 1001 1001 Gid: 1001 1001 1001 1001 Groups: 29 1001");
  drives_the_port(*guest);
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
