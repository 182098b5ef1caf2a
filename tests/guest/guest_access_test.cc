// Who drives the port in a guest (root, a user in lp, a set-user-ID copy) and why the others cannot, on row 12.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "guest_checks.h"
#include "guest_runs.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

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

TEST_F(guest, ppdev_loaded_without_its_node) {
  // A user is told which node is missing; root, with nobody holding the
  // port, reaches it by direct I/O as without ppdev.
  user_told_and_root_drives_the_port({.removed_node = "parport0"}, "/dev/parport0 absent (sudo udevadm trigger)");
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

}  // namespace
}  // namespace chaser::testing
