// A port held by another ppdev program in a guest: nothing is written, no other user stalls, the kernel never oopses.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "guest_checks.h"
#include "guest_runs.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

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

TEST_F(guest, root_with_the_port_held_and_no_node) {
  // Root could reach the port by direct I/O, but another ppdev program
  // has it.
  auto guest = started_guest({.held_node = "parport0", .removed_node = "parport0"});
  ASSERT_TRUE(guest);
  says_why_and_writes_nothing(*guest, PPDEV_USER);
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
  const double longest = longest_paced_gap(writes, OTHER_PORT, started, ended);
  std::printf("the other program's longest gap between writes: %.0f ms of the pacer's (%.0f ms on the host)\n",
              longest * 1e3, longest_gap(writes, OTHER_PORT, started, ended) * 1e3);
  EXPECT_LE(longest, 0.100);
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

}  // namespace
}  // namespace chaser::testing
