/*
 * Checks the simulated port on an in-memory grid, first with bytes written straight to it, then
 * with run_chaser driving it until a typed q. Expected rows are built in code page 437 and
 * compared whole, so marks left by an earlier write would show.
 */
#include "chaser/simulated_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "chaser/chaser_loop.h"
#include "device/cp437.h"
#include "fakes/fake_devices.h"

namespace chaser::testing {
namespace {

const std::string REASON(to_cp437("port occupé par un autre programme").view());

// The cells must come already converted to code page 437, as only the label is converted here.
std::string light_row(std::string_view cells) {
  return full_row(std::string(to_cp437("Chenillard simulé (D0 à D7)\u00a0: ").view()) + std::string(cells));
}

std::string reason_row(const std::string& reason) {
  return full_row(std::string(to_cp437("Port parallèle 0x378 inaccessible\u00a0: ").view()) + reason);
}

TEST(simulated_port, shows_the_reason_and_what_each_line_would_hold) {
  journal events;
  grid_console screen(events);
  simulated_port port(screen, REASON);

  port.write_port(0x378, 0);
  EXPECT_EQ(screen.grid()[11], reason_row(REASON));
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· · · · · · · ·")));
  // Bit 0 is the leftmost cell: 5 sets bits 0 and 2, so the first and third cells light up.
  port.write_port(0x378, 0b00000101);
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("■ · ■ · · · · ·")));
  port.write_port(0x378, 128);
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· · · · · · · ■")));
}

TEST(simulated_port, runs_the_chase_on_the_screen_from_the_first_step) {
  journal events;
  grid_console screen(events);
  simulated_port port(screen, REASON);
  recording_timer timer(events);
  std::vector<screen_rows> frames;
  // The screen is captured at each wait. The q typed during the third must end the loop before a
  // fourth, or the count below fails; by then the light has gone through 1, 2 and 4.
  timer.on_wait = [&](std::uint64_t) {
    frames.push_back(screen.shown());
    if (frames.size() == 3) screen.type("q");
  };
  run_chaser(screen, port, timer);

  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0][13], light_row(to_cp437("■ · · · · · · ·")));
  EXPECT_EQ(frames[2][13], light_row(to_cp437("· · ■ · · · · ·")));
  EXPECT_EQ(frames[2][11].substr(0, 10), "Port paral");
  EXPECT_EQ(frames[2][12], full_row(""));  // the rows between stay blank
  // Once the loop has returned, the reason and the lights must be gone too.
  for (const auto& row : screen.shown()) EXPECT_EQ(row, full_row(""));
}

}  // namespace
}  // namespace chaser::testing
