// The port alone or not at all, on the real kernel: beside lp the program
// claims nothing, so another program's plain claim and a program that
// reopens its port never wait; direct I/O never writes while anyone is
// registered on the port and turns the data lines to outputs first; and a
// port out of reach is taken by itself once the cause is mended. Beside
// ppdev users a third program writes the other port every 5 ms as the
// witness of ppdev's one lock (see guest_checks.h's longest_paced_gap).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "guest_checks.h"
#include "guest_runs.h"
#include "qemu_guest.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The witness kept its rhythm from from to to: its longest gap, as the
// guest lived it, is at most a margin for a program that writes every 5 ms.
void expect_witness_kept_its_rhythm(const std::vector<port_write>& writes, double from, double to) {
  const double longest = longest_paced_gap(writes, OTHER_PORT, from, to);
  std::printf("the witness's longest gap %.0f ms of the pacer's (%.0f ms on the host); the bare pacer's %.0f ms\n",
              longest * 1e3, longest_gap(writes, OTHER_PORT, from, to) * 1e3,
              longest_gap(writes, PACE_PORT, from, to) * 1e3);
  EXPECT_LE(longest, 0.100);
}

// q ends the program with status 0 within 3 s.
void quits_within_3_s(qemu_guest& guest) {
  const double asked = host_now();
  guest.pane().send_keys("q");
  const auto status = guest.exit_status(3s);
  std::printf("q: status %s after %.2f s\n", status ? std::to_string(*status).c_str() : "none", host_now() - asked);
  EXPECT_EQ(status, 0);
}

// The lights (one line high) the program wrote to the data register of
// 0x378 from from on.
std::size_t lights_written(const std::vector<port_write>& writes, double from) {
  return static_cast<std::size_t>(std::count_if(writes.begin(), writes.end(), [&](const port_write& w) {
    return w.port == OUR_PORT && w.offset == 0 && w.host_time >= from && is_light(w.value);
  }));
}

TEST_F(guest, beside_lp_another_programs_plain_claim_is_granted_at_once_and_nobody_waits) {
  qemu_guest guest(beside_a_witness({.modules = "parport,parport_pc,ppdev,lp", .user = "lpuser"}));
  ASSERT_TRUE(guest.wait_booted());
  const double started = host_now();
  guest.start_program();
  EXPECT_TRUE(shows_row(guest.pane(), 12, WHY + PRINTER)) << ::testing::PrintToString(guest.pane().screen());
  const auto claim = guest.ask("claim parport0", "claim ");
  std::printf("the other program's plain claim: %s\n", claim.value_or("no answer").c_str());
  EXPECT_EQ(claim, "held /dev/parport0");
  std::this_thread::sleep_for(3s);
  const double ended = host_now();
  quits_within_3_s(guest);
  EXPECT_EQ(guest.ask("unclaim", "unclaimed"), "");
  EXPECT_EQ(guest.ask("oopses", "oopses ", 10s), "0");
  const auto writes = guest.all_writes();
  expect_witness_kept_its_rhythm(writes, started, ended);
  EXPECT_EQ(lights_written(writes, started), 0u);
}

TEST_F(guest, beside_lp_and_a_program_that_reopens_its_port_ten_starts_never_freeze) {
  qemu_guest guest(
      beside_a_witness({.modules = "parport,parport_pc,ppdev,lp", .user = "lpuser", .reopening_node = "parport0"}));
  ASSERT_TRUE(guest.wait_booted());
  const double started = host_now();
  int frozen = 0;
  for (int run = 1; run <= 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    guest.start_program();
    // The reopening program is registered at times: then row 12 names it.
    EXPECT_TRUE(tmux_session::wait_until([&] {
      const auto rows = guest.pane().screen();
      return rows.size() > 11 && (rows[11] == WHY + PRINTER || rows[11] == WHY + PPDEV_USER);
    })) << ::testing::PrintToString(guest.pane().screen());
    std::this_thread::sleep_for(500ms);
    guest.pane().send_keys("q");
    const auto status = guest.exit_status(3s);
    if (!status) {
      ++frozen;
      break;  // a frozen program never ends: the runs stop here
    }
    EXPECT_EQ(status, 0);
  }
  const double ended = host_now();
  std::printf("starts that froze: %d\n", frozen);
  EXPECT_EQ(frozen, 0);
  const auto writes = guest.all_writes();
  expect_witness_kept_its_rhythm(writes, started, ended);
  const double reopener = longest_paced_gap(writes, OUR_PORT, started, ended);
  std::printf("the reopening program's longest gap %.0f ms of the pacer's (%.0f ms on the host)\n", reopener * 1e3,
              longest_gap(writes, OUR_PORT, started, ended) * 1e3);
  EXPECT_LE(reopener, 0.100);
  EXPECT_EQ(lights_written(writes, started), 0u);
}

// The light bytes written while the polite sharer held the port: between
// its 0x55 and its 0xaa.
std::size_t lights_inside_claims(const std::vector<port_write>& writes, double from) {
  std::size_t inside = 0;
  bool held = false;
  for (const auto& w : writes) {
    if (w.port != OUR_PORT || w.offset != 0 || w.host_time < from) continue;
    if (w.value == 0x55) held = true;
    if (w.value == 0xaa) held = false;
    if (held && is_light(w.value)) ++inside;
  }
  return inside;
}

TEST_F(guest, direct_io_stops_once_a_polite_sharer_registers_on_two_processors) {
  // Root with ppdev loaded but no node: direct I/O, the light every 20 ms.
  // Then another program starts sharing the port politely, holding it 1 ms
  // in 2: from its registration on, the program writes nothing.
  qemu_guest guest({.removed_node = "parport0", .processors = 2});
  ASSERT_TRUE(guest.wait_booted());
  guest.start_program();
  EXPECT_TRUE(shows_row(guest.pane(), 5, "Valeur décimale envoyée : 2"));
  guest.pane().send_keys(std::string(46, '+'));  // 400 counts, 20 ms a step
  std::this_thread::sleep_for(1s);
  const double sharing = host_now();
  EXPECT_EQ(guest.ask("share parport0", "shared "), "sharing /tmp/parport0-node");
  EXPECT_TRUE(shows_row(guest.pane(), 12, WHY + PPDEV_USER)) << ::testing::PrintToString(guest.pane().screen());
  std::this_thread::sleep_for(8s);
  quits_within_3_s(guest);
  EXPECT_EQ(guest.ask("oopses", "oopses ", 10s), "0");
  const auto writes = guest.all_writes();
  const auto inside = lights_inside_claims(writes, sharing);
  double first_claim = 0;
  for (const auto& w : writes) {
    if (w.port == OUR_PORT && w.offset == 0 && w.value == 0x55 && w.host_time >= sharing) {
      first_claim = w.host_time;
      break;
    }
  }
  ASSERT_GT(first_claim, 0);
  const auto after = lights_written(writes, first_claim + 0.1);
  std::printf("light bytes before the sharer: %zu; after its first claim: %zu, %zu of them while it held the port\n",
              lights_written(writes, guest.program_start()) - lights_written(writes, sharing), after, inside);
  EXPECT_EQ(inside, 0u);
  EXPECT_EQ(after, 0u);
}

// The control register's last value written before from, or -1.
int control_before(const std::vector<port_write>& writes, double from) {
  int value = -1;
  for (const auto& w : writes) {
    if (w.port == OUR_PORT && w.offset == 2 && w.host_time < from) value = static_cast<int>(w.value);
  }
  return value;
}

// What the program wrote to the control register from from on, before
// its first data byte there; -1 for nothing, -2 without a data byte.
int control_before_data(const std::vector<port_write>& writes, double from) {
  int value = -1;
  for (const auto& w : writes) {
    if (w.port != OUR_PORT || w.host_time < from) continue;
    if (w.offset == 0) return value;
    if (w.offset == 2) value = static_cast<int>(w.value);
  }
  return -2;
}

TEST_F(guest, direct_io_turns_the_data_lines_to_outputs_before_its_first_write) {
  // Another program left the lines as inputs (PPDATADIR 1); root, with no
  // node, reaches the port directly. Later another program turns them to
  // inputs again between two of the light's steps, too briefly to be seen.
  auto guest = started_guest({.removed_node = "parport0", .inputs_left = true});
  ASSERT_TRUE(guest);
  ASSERT_TRUE(shows_row(guest->pane(), 5, "Valeur décimale envoyée : 2"));
  EXPECT_EQ(guest->pane().screen()[11], "");
  const double turning = host_now();
  EXPECT_EQ(guest->ask("inputs parport0", "inputs "), "left");
  const double turned = host_now();
  ASSERT_TRUE(tmux_session::wait_until([&] { return lights_written(guest->writes_since_start(), turned) >= 2; }));
  quits_within_3_s(*guest);
  const auto writes = guest->all_writes();
  for (const auto& [from, what] : {std::pair{guest->program_start(), "at the start"}, std::pair{turning, "later"}}) {
    SCOPED_TRACE(what);
    // The control register as the other program left it, and what the
    // program wrote to it before its next data.
    const int left = control_before(writes, what == std::string("later") ? turned : from);
    const int written = control_before_data(writes, what == std::string("later") ? turned : from);
    std::printf("%s: control register left at 0x%02x, written 0x%02x before the next data\n", what,
                static_cast<unsigned>(left), static_cast<unsigned>(written));
    ASSERT_GE(left, 0);
    ASSERT_NE(left & 0x20, 0) << "the lines were not left as inputs";
    ASSERT_GE(written, 0) << "no control register written before the next data";
    EXPECT_EQ(written & 0x20, 0);  // outputs
    // The bits 0 to 4 (strobe, auto feed, init, select in, interrupts) as
    // they were; bits 6 and 7 drive nothing and read back as set here.
    EXPECT_EQ(written & 0x1f, left & 0x1f);
  }
}

// Seconds from mended to the first light on the port, or a negative
// number without one within 10 s.
double light_back_after(qemu_guest& guest, double mended) {
  tmux_session::wait_until([&] { return lights_written(guest.writes_since_start(), mended) >= 2; }, 10s);
  for (const auto& w : writes_to(guest, OUR_PORT)) {
    if (w.offset == 0 && w.host_time >= mended && is_light(w.value)) return w.host_time - mended;
  }
  return -1;
}

TEST_F(guest, the_port_is_taken_once_ppdev_is_loaded_or_the_other_program_has_gone) {
  side_by_side({.modules = "parport,parport_pc", .user = "lpuser"}, {.held_node = "parport0"},
               [](qemu_guest& without_ppdev, qemu_guest& held) {
                 EXPECT_TRUE(shows_row(without_ppdev.pane(), 12, WHY + "ppdev non chargé (sudo modprobe ppdev)"))
                     << ::testing::PrintToString(without_ppdev.pane().screen());
                 told_another_ppdev_program_has_it(held);
                 std::this_thread::sleep_for(1500ms);
                 const double loaded = host_now();
                 EXPECT_EQ(without_ppdev.ask("load ppdev", "ppdev loaded"), "");
                 const double released = host_now();
                 EXPECT_EQ(held.ask("release", "released"), "");
                 for (auto* guest : {&without_ppdev, &held}) {
                   const bool first = guest == &without_ppdev;
                   SCOPED_TRACE(first ? "ppdev loaded" : "the other program gone");
                   const double back = light_back_after(*guest, first ? loaded : released);
                   std::printf("%s: the light on the port %.2f s after\n",
                               first ? "ppdev loaded" : "the other program gone", back);
                   EXPECT_GE(back, 0);
                   EXPECT_LE(back, 5.0);  // a look a second, on a guest that may be slow
                   EXPECT_TRUE(shows_row(guest->pane(), 12, "")) << ::testing::PrintToString(guest->pane().screen());
                   EXPECT_TRUE(shows_row(guest->pane(), 14, ""));
                   quits_within_3_s(*guest);
                   EXPECT_EQ(guest->ask("oopses", "oopses ", 10s), "0");
                   EXPECT_EQ(guest->ask("refusals", "refusals "), "0");
                 }
               });
}

// The reopening program's count of its uses and of its claims refused, as
// it last said it: "uses N refused M".
// It says its count once a second: before its first, -1 and -1.
std::pair<long, long> reopener_uses(qemu_guest& guest) {
  long uses = -1, refused = -1;
  const auto said = guest.ask("uses", "uses").value_or("");
  std::sscanf(said.c_str(), " uses %ld refused %ld", &uses, &refused);
  return {uses, refused};
}

// A program that opens, claims, uses, releases and closes the port at
// pace ("HELD_US,FREE_US"), started before the program: it is never kept
// off the port, the program writes no light byte while it runs, the kernel
// logs no refused registration, and once it has ended the light comes on
// the port.
void keeps_off_a_program_that_reopens_its_port(const std::string& pace) {
  auto guest = started_guest({.reopening_node = "parport0", .reopening_pace = pace});
  ASSERT_TRUE(guest);
  told_another_ppdev_program_has_it(*guest);
  ASSERT_TRUE(tmux_session::wait_until([&] { return reopener_uses(*guest).first >= 0; }));
  const long uses_before = reopener_uses(*guest).first;
  const double from = host_now();
  std::this_thread::sleep_for(3s);
  const auto [uses, refused] = reopener_uses(*guest);
  const double to = host_now();
  const auto lights = lights_written(guest->writes_since_start(), guest->program_start());
  const auto log_lines = guest->ask("refusals", "refusals ");
  std::printf("beside a program using the port at %s: %.0f uses a second, %ld claims refused, %zu light bytes, %s "
              "lines of refused registrations\n",
              pace.c_str(), static_cast<double>(uses - uses_before) / (to - from), refused, lights,
              log_lines.value_or("?").c_str());
  EXPECT_GT(uses, uses_before);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(lights, 0u);
  EXPECT_EQ(log_lines, "0");
  const double stopped = host_now();
  EXPECT_EQ(guest->ask("stop reopener", "reopener "), "stopped");
  const double back = light_back_after(*guest, stopped);
  std::printf("the light on the port %.2f s after the other program ended\n", back);
  EXPECT_GE(back, 0);
  EXPECT_LE(back, 5.0);
  EXPECT_TRUE(shows_row(guest->pane(), 12, ""));
  quits_within_3_s(*guest);
}

TEST_F(guest, beside_a_program_that_reopens_its_port_5_ms_of_every_10) {
  keeps_off_a_program_that_reopens_its_port("5000,5000");
}

TEST_F(guest, beside_a_program_that_reopens_its_port_1_ms_of_every_21) {
  keeps_off_a_program_that_reopens_its_port("1000,20000");
}

TEST_F(guest, beside_a_program_that_reopens_its_port_200_us_of_every_400) {
  keeps_off_a_program_that_reopens_its_port("200,200");
}

// The light bytes written while the reopening program held the port:
// between its 0x33 and its 0xcc.
std::size_t lights_inside_uses(const std::vector<port_write>& writes, double from, double to) {
  std::size_t inside = 0;
  bool held = false;
  for (const auto& w : writes) {
    if (w.port != OUR_PORT || w.offset != 0 || w.host_time < from || w.host_time > to) continue;
    if (w.value == 0x33) held = true;
    if (w.value == 0xcc) held = false;
    if (held && is_light(w.value)) ++inside;
  }
  return inside;
}

// Root without ppdev drives the port directly, the light every 20 ms; then
// ppdev is loaded and a program that uses the port 200 us of every 400
// starts at once: from the next look on, the program writes nothing and
// names the other program. Until that look, direct I/O looks before each
// write: the light bytes that land inside the other program's uses
// measure what that leaves.
void direct_io_gives_way_to_ppdev(int processors) {
  auto guest = started_guest({.modules = "parport,parport_pc", .reopening_pace = "200,200", .processors = processors});
  ASSERT_TRUE(guest);
  EXPECT_TRUE(shows_row(guest->pane(), 5, "Valeur décimale envoyée : 2"));
  guest->pane().send_keys(std::string(46, '+'));
  std::this_thread::sleep_for(1s);
  const double loaded = host_now();
  EXPECT_EQ(guest->ask("load ppdev and reopen", "reopening "), "reopening /dev/parport0");
  told_another_ppdev_program_has_it(*guest);
  std::this_thread::sleep_for(4s);
  const double ended = host_now();
  const auto [uses, refused] = reopener_uses(*guest);
  quits_within_3_s(*guest);
  const auto writes = guest->all_writes();
  const auto inside = lights_inside_uses(writes, loaded, ended);
  const auto late = lights_written(writes, loaded + 2.5) - lights_written(writes, ended);
  std::printf("%d processors, after ppdev: %zu light bytes, %zu inside the other program's uses, %zu from 2.5 s on; its uses %ld, "
              "refused %ld\n",
              processors, lights_written(writes, loaded) - lights_written(writes, ended), inside, late, uses, refused);
  EXPECT_EQ(late, 0u);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(guest->ask("refusals", "refusals "), "0");
}

TEST_F(guest, direct_io_gives_way_once_ppdev_is_loaded_beside_a_program_that_reopens_its_port) {
  direct_io_gives_way_to_ppdev(1);
}

TEST_F(guest, direct_io_gives_way_once_ppdev_is_loaded_on_two_processors) { direct_io_gives_way_to_ppdev(2); }

TEST_F(guest, a_set_user_id_copy_beside_a_holder_says_it_will_not_look_again) {
  // It began its one look with root's rights; run as the user, it never
  // looks again, not even once the holder has gone.
  auto guest = started_guest({.user = "other", .held_node = "parport0", .set_user_id = true});
  ASSERT_TRUE(guest);
  const std::string final_reason = WHY + "utilisé via ppdev (corriger, puis relancer)";
  EXPECT_TRUE(shows_row(guest->pane(), 12, final_reason)) << ::testing::PrintToString(guest->pane().screen());
  EXPECT_EQ(guest->ask("release", "released"), "");
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(guest->pane().screen()[11], final_reason);
  quits_within_3_s(*guest);
  EXPECT_EQ(guest->writes_since_start().size(), 0u);
}

TEST_F(guest, root_without_sys_drives_the_port) {
  // A chroot with /proc alone: the list's devices/ folders say who is
  // registered.
  auto guest = started_guest({.without_sys = true});
  ASSERT_TRUE(guest);
  drives_the_port(*guest);
}

TEST_F(guest, a_user_whose_last_supplementary_group_is_lp_is_told_what_the_node_allows) {
  // In lp, the last of its groups: joining lp would change nothing.
  auto guest = started_guest({.user = "lastlp", .node_case = "lp-0600"});
  ASSERT_TRUE(guest);
  says_why_and_writes_nothing(*guest, "accès refusé (/dev/parport0 root:lp 0600)");
}

// The data writes to 0x378 from from to to that do not follow the one
// before them in the light's cycle (0 or 128, then 1; else twice it): with
// two copies writing, 16, 16, 32, 32 or 2, 16, 4, 32.
std::size_t out_of_cycle(const std::vector<port_write>& writes, double from, double to) {
  std::size_t wrong = 0;
  int last = -1;
  for (const auto& w : writes) {
    if (w.port != OUR_PORT || w.offset != 0 || w.host_time < from || w.host_time > to) continue;
    const int value = static_cast<int>(w.value);
    if (last >= 0 && value != (last == 0 || last == 128 ? 1 : last * 2)) ++wrong;
    last = value;
  }
  return wrong;
}

// Two copies as root without ppdev, the second started after stagger on
// another terminal: one light on the lines; once the one that has the
// port ends, the other takes it.
void two_root_copies_without_ppdev(std::chrono::milliseconds stagger) {
  auto guest = started_guest({.modules = "parport,parport_pc"});
  ASSERT_TRUE(guest);
  std::this_thread::sleep_for(stagger);
  const double both = host_now();
  EXPECT_EQ(guest->ask("second copy", "second copy "), "started");
  std::this_thread::sleep_for(3s);
  const double first_ends = host_now();
  quits_within_3_s(*guest);
  std::this_thread::sleep_for(3s);
  const double second_ends = host_now();
  EXPECT_EQ(guest->ask("end second", "second "), "ended");
  const auto writes = guest->all_writes();
  const auto wrong = out_of_cycle(writes, both, first_ends);
  const auto after = lights_written(writes, first_ends) - lights_written(writes, second_ends);
  std::printf("two copies %lld ms apart: %zu writes out of the cycle while both ran, %zu lights after one ended\n",
              static_cast<long long>(stagger.count()), wrong, after);
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(lights_written(writes, both) - lights_written(writes, first_ends), 4u);
  EXPECT_GT(after, 0u);  // whichever had the port ended: the other took it
}

TEST_F(guest, two_root_copies_without_ppdev_started_together_put_one_light_on_the_lines) {
  two_root_copies_without_ppdev(0ms);
}

TEST_F(guest, two_root_copies_without_ppdev_started_apart_put_one_light_on_the_lines) {
  two_root_copies_without_ppdev(1400ms);
}

TEST_F(guest, a_set_group_id_lp_copy_facing_a_node_of_root_and_lp_alone_is_told_what_the_node_allows) {
  // The copy has lp as its effective group: joining lp would change
  // nothing, the node's mode is what refuses it. Having given lp up after
  // its one look, it says so in short, and that it will not look again.
  auto guest = started_guest({.user = "other", .set_group_id = true, .node_case = "lp-0600"});
  ASSERT_TRUE(guest);
  says_why_and_writes_nothing(*guest, "accès refusé (corriger, puis relancer)");
}

}  // namespace
}  // namespace chaser::testing
