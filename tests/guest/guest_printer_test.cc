// The program beside the printer driver in a guest: it never claims or
// writes a port on which lp is registered, printing or not, so nothing lp
// prints is changed and no print job waits for it; once lp is removed the
// light comes by itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "guest_checks.h"
#include "guest_runs.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(guest, root_without_ppdev_during_a_print_job) {
  // Root could reach the port by direct I/O, but the printer driver is
  // registered on it: the data register gets the job's bytes and no other.
  auto guest = started_guest({.modules = "parport,parport_pc,lp", .printing_to = "lp0"});
  ASSERT_TRUE(guest);
  EXPECT_TRUE(shows_row(guest->pane(), 12, WHY + PRINTER)) << ::testing::PrintToString(guest->pane().screen());
  guest->pane().send_keys("q");
  EXPECT_EQ(guest->exit_status(), 0);
  const auto data = guest->data_since_start();
  std::vector<unsigned> not_the_jobs;
  std::copy_if(data.begin(), data.end(), std::back_inserter(not_the_jobs), [](unsigned v) { return v != 'U'; });
  EXPECT_GT(data.size(), 100u);  // the job went on meanwhile
  EXPECT_EQ(not_the_jobs, std::vector<unsigned>{});
  std::printf("%zu bytes of the print job on the data register while the program ran\n", data.size());
}

TEST_F(guest, direct_io_never_writes_beside_lp_and_takes_the_port_once_lp_is_removed) {
  // Root without ppdev, the light at its fastest; lp prints a job of
  // 200 kB meanwhile. Every byte printed is the job's, none of the light's
  // lands on the data register; once lp is removed the light is on the port
  // within a few steps.
  auto guest = started_guest({.modules = "parport,parport_pc,lp"});
  ASSERT_TRUE(guest);
  EXPECT_TRUE(shows_row(guest->pane(), 12, WHY + PRINTER)) << ::testing::PrintToString(guest->pane().screen());
  guest->pane().send_keys(std::string(50, '+'));  // a delay of 0: a write at every step
  EXPECT_EQ(guest->ask("print 204800", "printed", 180s), "");
  std::this_thread::sleep_for(1s);
  const double removing = host_now();
  EXPECT_EQ(guest->ask("rmmod lp", "lp removed"), "");
  const double removed = host_now();
  EXPECT_TRUE(shows_row(guest->pane(), 12, "")) << ::testing::PrintToString(guest->pane().screen());
  EXPECT_TRUE(shows_row(guest->pane(), 14, ""));
  std::this_thread::sleep_for(1s);
  const double asked = host_now();
  guest->pane().send_keys("q");
  EXPECT_EQ(guest->exit_status(std::chrono::seconds(3)), 0);
  std::printf("q answered in %.2f s\n", host_now() - asked);

  const std::string printed = guest->printed();
  const auto not_u = std::count_if(printed.begin(), printed.end(), [](char c) { return c != 'U'; });
  std::printf("%zu bytes printed, %td of them not the job's\n", printed.size(), not_u);
  EXPECT_EQ(printed.size(), 204800u);
  EXPECT_EQ(not_u, 0);
  const auto writes = guest->writes_since_start();
  std::size_t lights_beside_lp = 0, lights_after = 0;
  double first_after = 0;
  for (const auto& w : writes_to(writes, OUR_PORT)) {
    if (w.offset != 0 || w.value == 'U') continue;
    if (w.host_time < removing) ++lights_beside_lp;
    if (w.host_time > removed && lights_after++ == 0) first_after = w.host_time;
  }
  std::printf("light bytes while lp was registered: %zu; after its removal: %zu, the first %.2f s after\n",
              lights_beside_lp, lights_after, lights_after ? first_after - removed : -1.0);
  EXPECT_EQ(lights_beside_lp, 0u);
  EXPECT_GE(lights_after, 4u);
  EXPECT_LE(first_after - removed, 5.0);  // a look a second, on a guest that may be slow
}

TEST_F(guest, the_printer_driver_loaded) {
  // lp has a device on both ports: the program asks the kernel for
  // nothing, row 12 names the printer driver, and no register of any port
  // is written.
  auto guest = started_guest({.modules = "parport,parport_pc,ppdev,lp", .ports = {OTHER_PORT, OUR_PORT}});
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->port_devices(), "parport0: active lp parport1: active lp");
  EXPECT_EQ(guest->ask("holders", "holders "), "parport0: none parport1: none");
  says_why_and_writes_nothing(*guest, PRINTER);
}

}  // namespace
}  // namespace chaser::testing
