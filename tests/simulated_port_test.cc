/*
 * Checks what two ports draw on a fake console's grid. The first stands in for a port that cannot
 * be reached and shows a reason and the eight data lines; the second wraps a real port and draws
 * the same rows only while that port holds bytes back. Each test writes bytes, directly or through
 * the chaser loop, then compares grid rows 11 (reason) and 13 (light) with rows built by the
 * helpers below.
 */
#include "chaser/simulated_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chaser/chaser_loop.h"
#include "device/cp437.h"
#include "fakes/fake_devices.h"

namespace chaser::testing {
namespace {

// Copied into a string because the converted temporary is gone once this initialization ends.
const std::string REASON(to_cp437("port occupé par un autre programme").view());

// Only the label is converted here, so cells must already be in code page 437.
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
  // Bits 0 and 2 are set, and D0 is the leftmost cell, so the first and third cells light.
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
  // Each wait captures one step; typing q at the third must end the loop before a fourth frame is
  // taken.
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
  for (const auto& row : screen.shown()) EXPECT_EQ(row, full_row(""));
}

// A port that holds bytes back, for the reason it is told, and records
// the bytes it takes.
class yielding_fake final : public parallel_port {
 public:
  // The reason is sampled at each write, so a change to it shows in held_back() only after the
  // next byte.
  void write_port(std::uint16_t, std::uint8_t value) override {
    held_back_ = reason;
    if (reason.empty()) taken.push_back(value);
  }
  std::string_view held_back() const override { return held_back_; }
  std::string reason;  // empty: the byte goes out
  std::vector<int> taken;

 private:
  std::string held_back_;
};

TEST(yielding_port, runs_the_light_on_the_screen_while_the_port_yields_and_blanks_it_when_it_is_back) {
  journal events;
  grid_console screen(events);
  auto owned = std::make_unique<yielding_fake>();
  // Taken before the move: the port then owns the fake, which stays at the same address.
  yielding_fake& real = *owned;
  yielding_port port(screen, std::move(owned));

  port.write_port(0x378, 1);
  EXPECT_EQ(screen.grid()[11], full_row(""));
  EXPECT_EQ(screen.grid()[13], full_row(""));
  real.reason = REASON;
  port.write_port(0x378, 2);
  EXPECT_EQ(screen.grid()[11], reason_row(REASON));
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· ■ · · · · · ·")));
  port.write_port(0x378, 4);
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· · ■ · · · · ·")));
  real.reason = {};
  port.write_port(0x378, 8);
  EXPECT_EQ(screen.grid()[11], full_row(""));
  EXPECT_EQ(screen.grid()[13], full_row(""));
  real.reason = REASON;  // taken again: the reason comes back
  port.write_port(0x378, 16);
  EXPECT_EQ(screen.grid()[11], reason_row(REASON));
  // Another reason, shorter, in place of the first: nothing of it is left.
  real.reason = "gone";
  port.write_port(0x378, 32);
  EXPECT_EQ(screen.grid()[11], reason_row("gone"));
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· · · · · ■ · ·")));
  // Bytes 2, 4, 16 and 32 came while a reason was set, and they are not sent later.
  EXPECT_EQ(real.taken, (std::vector<int>{1, 8}));
}

}  // namespace
}  // namespace chaser::testing
