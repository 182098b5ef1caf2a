// The program beside the other users of its port, in the guest: another
// ppdev program that shares the port politely, another program's plain
// claim while the program has the port alone, and the port's driver
// removed and loaded again under direct I/O. In the first two a third
// program writes the other port every 5 ms through ppdev: its rhythm shows
// whether ppdev's one lock was ever held for long.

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

// A program that writes the port at base every few ms, in the span from
// started to ended, never waited longer than limit as the guest lived it
// (see longest_paced_gap).
void expect_rhythm_kept(const std::vector<port_write>& writes, unsigned base, double started, double ended,
                        double limit, const char* who) {
  const double longest = longest_paced_gap(writes, base, started, ended);
  std::printf("%s: longest gap %.0f ms of the pacer's while the program ran (%.0f ms on the host)\n", who,
              longest * 1e3, longest_gap(writes, base, started, ended) * 1e3);
  EXPECT_LE(longest, limit) << who;
}

// The times of the lights on the data register of the port at 0x378.
std::vector<double> lights(const std::vector<port_write>& writes) {
  std::vector<double> times;
  for (const auto& w : writes_to(writes, OUR_PORT)) {
    if (w.offset == 0 && is_light(w.value)) times.push_back(w.host_time);
  }
  return times;
}

TEST_F(guest, a_polite_sharer_and_every_other_ppdev_user_keep_their_rhythm_over_eight_runs) {
  // The sharer is registered on the port between its claims too: the
  // program claims nothing, so no claim of its can wait or be cut. In the
  // second guest lp is registered on the port before the sharer, and the
  // kernel's list of the port's devices names lp alone.
  qemu_guest alone(beside_a_witness({.user = "lpuser", .sharing_node = "parport0"}));
  qemu_guest beside_lp(
      beside_a_witness({.modules = "parport,parport_pc,ppdev,lp", .user = "lpuser", .sharing_node = "parport0"}));
  ASSERT_TRUE(alone.wait_booted());
  ASSERT_TRUE(beside_lp.wait_booted());
  const double started = host_now();
  for (int run = 1; run <= 8; ++run) {
    for (auto* guest : {&alone, &beside_lp}) {
      SCOPED_TRACE(std::string(guest == &alone ? "alone" : "beside lp") + ", run " + std::to_string(run));
      guest->start_program();
      ASSERT_TRUE(shows_row(guest->pane(), 12, WHY + PPDEV_USER)) << ::testing::PrintToString(guest->pane().screen());
      guest->pane().send_keys("q");
      ASSERT_EQ(guest->exit_status(), 0);
    }
  }
  const double ended = host_now();
  for (auto* guest : {&alone, &beside_lp}) {
    SCOPED_TRACE(guest == &alone ? "alone" : "beside lp");
    // The guest answers, and its kernel logged no oops.
    EXPECT_EQ(guest->ask("oopses", "oopses "), "0");
    const auto writes = guest->all_writes();
    expect_rhythm_kept(writes, OUR_PORT, started, ended, 0.200, "the sharer");
    expect_rhythm_kept(writes, OTHER_PORT, started, ended, 0.100, "the witness");
    for (const auto& w : writes_to(writes, OUR_PORT)) {
      if (w.offset == 0 && w.host_time >= started) {
        EXPECT_TRUE(w.value == 0x55 || w.value == 0xaa) << w.value;
      }
    }
  }
}

TEST_F(guest, another_programs_claim_is_refused_at_once_while_the_program_has_the_port) {
  // The program has the port alone: the other program's plain PPCLAIM is
  // refused by the kernel at once (ENXIO) and never waits with ppdev's lock.
  qemu_guest guest(beside_a_witness({}));
  ASSERT_TRUE(guest.wait_booted());
  const double started = host_now();
  guest.start_program();
  // Three seconds of lights, the light's own pace beside nobody.
  ASSERT_TRUE(tmux_session::wait_until([&] { return lights(guest.writes_since_start()).size() >= 13; }, 60s));
  const double asked = host_now();
  EXPECT_EQ(guest.ask("claim parport0", "claim "), "/dev/parport0: No such device or address");
  const double answered = host_now();
  std::this_thread::sleep_for(3s);
  const double ended = host_now();
  guest.pane().send_keys("q");
  EXPECT_EQ(guest.exit_status(), 0);

  const auto writes = guest.all_writes();
  expect_rhythm_kept(writes, OTHER_PORT, started, ended, 0.100, "the witness");
  const auto times = lights(writes);
  const auto count_in = [&](double from, double to) {
    return std::count_if(times.begin(), times.end(), [&](double t) { return t >= from && t < to; });
  };
  const auto before = count_in(asked - 3, asked);
  const auto after = count_in(answered, answered + 3);
  std::printf("lights in the 3 s before the other claim: %td, in the 3 s after it: %td\n", before, after);
  EXPECT_GE(after, before * 2 / 3);
  EXPECT_GE(after, 2);
}

TEST_F(guest, direct_io_follows_the_driver_removed_and_loaded_again) {
  // Root without ppdev: the driver removed, nothing is written and row 12
  // says what it says at the start without the port; loaded again, the
  // light is back on the port.
  qemu_guest guest({.modules = "parport,parport_pc"});
  ASSERT_TRUE(guest.wait_booted());
  guest.start_program();
  ASSERT_TRUE(tmux_session::wait_until([&] { return lights(guest.writes_since_start()).size() >= 8; }, 60s));
  const auto files_before = guest.ask("fds", "fds ");
  EXPECT_EQ(guest.ask("rmmod", "removed"), "");
  const double removed = host_now();
  EXPECT_TRUE(shows_row(guest.pane(), 12, WHY + "inconnu du noyau (sudo modprobe parport_pc)"))
      << ::testing::PrintToString(guest.pane().screen());
  EXPECT_TRUE(guest.pane().screen()[13].starts_with(SIMULATED));
  std::this_thread::sleep_for(1s);
  const double loading = host_now();
  EXPECT_EQ(guest.ask("modprobe", "loaded"), "");
  const double loaded = host_now();
  EXPECT_TRUE(shows_row(guest.pane(), 12, "")) << ::testing::PrintToString(guest.pane().screen());
  EXPECT_TRUE(shows_row(guest.pane(), 14, ""));
  ASSERT_TRUE(tmux_session::wait_until(
      [&] {
        const auto times = lights(guest.writes_since_start());
        return std::count_if(times.begin(), times.end(), [&](double t) { return t > loading; }) >= 4;
      },
      60s));
  // The removed port's files were let go: the program has as many open as before.
  const auto files_after = guest.ask("fds", "fds ");
  std::printf("files open before the removal: %s, after the reload: %s\n", files_before.value_or("?").c_str(),
              files_after.value_or("?").c_str());
  EXPECT_TRUE(files_before.has_value());
  EXPECT_EQ(files_after, files_before);
  guest.pane().send_keys("q");
  EXPECT_EQ(guest.exit_status(), 0);

  const auto writes = guest.writes_since_start();
  for (const auto& w : writes_to(writes, OUR_PORT)) {
    if (w.offset == 0 && w.host_time > removed && w.host_time < loading) ADD_FAILURE() << "written: " << w.value;
  }
  // Within 2 s, or 8 of the light's own steps where the guest is slower.
  const auto times = lights(writes);
  std::vector<double> periods;
  for (std::size_t i = 1; i < times.size() && times[i] < removed; ++i) periods.push_back(times[i] - times[i - 1]);
  ASSERT_FALSE(periods.empty());
  std::sort(periods.begin(), periods.end());
  const double step = periods[periods.size() / 2];
  const auto back = std::find_if(times.begin(), times.end(), [&](double t) { return t > loading; });
  ASSERT_NE(back, times.end());
  std::printf("the light back %.3f s after the driver was loaded; a step is %.3f s\n", *back - loaded, step);
  EXPECT_LE(*back - loaded, std::max(2.0, 8 * step));
}

}  // namespace
}  // namespace chaser::testing
