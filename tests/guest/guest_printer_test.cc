// The program beside the printer driver in a guest: it never writes among a print job's bytes, and lp never writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>
#include <vector>

#include "guest_checks.h"
#include "guest_runs.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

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

}  // namespace
}  // namespace chaser::testing
