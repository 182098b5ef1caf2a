#include "chaser/reached_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "device/cp437.h"
#include "fakes/fake_devices.h"

namespace chaser::testing {
namespace {

std::string light_row(std::string_view cells) {
  return full_row(std::string(to_cp437("Chenillard simulé (D0 à D7)\u00a0: ").view()) + std::string(cells));
}

std::string reason_row(const std::string& reason) {
  return full_row(std::string(to_cp437("Port parallèle 0x378 inaccessible\u00a0: ").view()) + reason);
}

// A port that holds bytes back, for the obstacle it is told, and records
// the bytes it takes.
class yielding_fake final : public parallel_port {
 public:
  explicit yielding_fake(std::vector<int>& taken) : taken_(taken) {}
  void write_port(std::uint16_t, std::uint8_t value) override {
    obstacle_ = next_obstacle;
    if (next_obstacle == port_obstacle::none) taken_.push_back(value);
  }
  port_obstacle obstacle() const override { return obstacle_; }
  int system_error() const override { return obstacle_ == port_obstacle::write_failed ? EIO : 0; }
  port_obstacle next_obstacle = port_obstacle::none;  // met by the next write

 private:
  std::vector<int>& taken_;
  port_obstacle obstacle_ = port_obstacle::none;
};

const std::string PRINTER(to_cp437("pilote d'imprimante chargé (sudo rmmod lp)").view());
const std::string UNLISTED(to_cp437("inconnu du noyau (sudo modprobe parport_pc)").view());

port_failure registered(port_obstacle who) {
  port_failure failure;
  failure.step = port_step::registered;
  failure.registered = who;
  return failure;
}

TEST(reached_port, runs_the_light_on_the_screen_while_the_port_yields_and_blanks_it_when_it_is_back) {
  journal events;
  grid_console screen(events);
  std::vector<int> taken;
  auto owned = std::make_unique<yielding_fake>(taken);
  yielding_fake& real = *owned;
  int looks = 0;
  reached_port port(
      screen, {std::move(owned), {}}, [&] { return ++looks, port_opening{}; },
      [] { return std::chrono::steady_clock::time_point{}; }, std::chrono::seconds(1));

  port.write_port(0x378, 1);
  EXPECT_EQ(screen.grid()[11], full_row(""));
  EXPECT_EQ(screen.grid()[13], full_row(""));
  real.next_obstacle = port_obstacle::printer_driver;
  port.write_port(0x378, 2);
  EXPECT_EQ(screen.grid()[11], reason_row(PRINTER));
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· ■ · · · · · ·")));
  port.write_port(0x378, 4);
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· · ■ · · · · ·")));
  real.next_obstacle = port_obstacle::none;
  port.write_port(0x378, 8);
  EXPECT_EQ(screen.grid()[11], full_row(""));
  EXPECT_EQ(screen.grid()[13], full_row(""));
  real.next_obstacle = port_obstacle::unlisted;  // taken again: a reason comes back
  port.write_port(0x378, 16);
  EXPECT_EQ(screen.grid()[11], reason_row(UNLISTED));
  // Another reason, shorter, in place of the first: nothing of it is left.
  real.next_obstacle = port_obstacle::ppdev_program;
  port.write_port(0x378, 32);
  EXPECT_EQ(screen.grid()[11], reason_row(std::string(to_cp437("utilisé par un autre programme via ppdev").view())));
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· · · · · ■ · ·")));
  EXPECT_EQ(taken, (std::vector<int>{1, 8}));
  EXPECT_EQ(looks, 0);  // a port that follows the kernel's list itself is never opened again
}

TEST(reached_port, looks_again_once_a_second_and_takes_the_port_at_the_first_write_that_finds_it) {
  journal events;
  grid_console screen(events);
  std::vector<int> taken;
  using clock = std::chrono::steady_clock;
  clock::time_point now{};
  int clock_reads = 0;
  // What each look finds: the printer driver still there, then another
  // program, then the port.
  std::vector<port_opening> found;
  found.push_back({nullptr, registered(port_obstacle::ppdev_program)});
  found.push_back({std::make_unique<yielding_fake>(taken), {}});
  int looks = 0;
  reached_port port(
      screen, {nullptr, registered(port_obstacle::printer_driver)},
      [&] {
        port_opening next = std::move(found.at(static_cast<std::size_t>(looks)));
        ++looks;
        return next;
      },
      [&] { return ++clock_reads, now; }, std::chrono::seconds(1));

  const auto step = [&](int value, std::chrono::milliseconds later) {
    now += later;
    port.write_port(0x378, static_cast<std::uint8_t>(value));
  };
  step(1, {});
  EXPECT_EQ(screen.grid()[11], reason_row(PRINTER));
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("■ · · · · · · ·")));
  step(2, std::chrono::milliseconds(999));
  EXPECT_EQ(looks, 0);
  step(4, std::chrono::milliseconds(1));  // a second after the start's look
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(screen.grid()[11], reason_row(std::string(to_cp437("utilisé par un autre programme via ppdev").view())));
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("· · ■ · · · · ·")));
  step(8, std::chrono::milliseconds(500));
  EXPECT_EQ(looks, 1);
  step(16, std::chrono::milliseconds(500));
  EXPECT_EQ(looks, 2);
  EXPECT_EQ(screen.grid()[11], full_row(""));
  EXPECT_EQ(screen.grid()[13], full_row(""));
  EXPECT_EQ(taken, (std::vector<int>{16}));
  // Driving the port: no look, no clock.
  const int reads = clock_reads;
  for (int i = 0; i < 5; ++i) step(32, std::chrono::seconds(10));
  EXPECT_EQ(looks, 2);
  EXPECT_EQ(clock_reads, reads);
  EXPECT_EQ(taken.size(), 6u);
}

port_failure watching() {
  port_failure failure;
  failure.step = port_step::watching;
  return failure;
}

// A look that has no answer yet draws nothing: neither a reason nor the
// light on the screen, at the start or once direct I/O gave its port up
// for ppdev's; the port is taken at the look that finds it.
TEST(reached_port, draws_nothing_while_a_look_has_no_answer_and_takes_the_port_when_it_comes) {
  journal events;
  grid_console screen(events);
  std::vector<int> taken;
  std::chrono::steady_clock::time_point now{};
  std::vector<port_opening> found;
  found.push_back({nullptr, watching()});
  found.push_back({std::make_unique<yielding_fake>(taken), {}});
  std::size_t looks = 0;
  auto direct = std::make_unique<yielding_fake>(taken);
  yielding_fake& giving_way = *direct;
  reached_port port(
      screen, {std::move(direct), {}}, [&] { return std::move(found.at(looks++)); }, [&] { return now; },
      std::chrono::seconds(1));
  port.write_port(0x378, 1);
  giving_way.next_obstacle = port_obstacle::ppdev_ready;
  port.write_port(0x378, 2);  // given up: looked for at once, no answer yet
  EXPECT_EQ(looks, 1u);
  for (int value : {4, 8}) {
    now += std::chrono::milliseconds(500);
    port.write_port(0x378, static_cast<std::uint8_t>(value));
    EXPECT_EQ(screen.grid()[11], full_row(""));
    EXPECT_EQ(screen.grid()[13], full_row(""));
  }
  EXPECT_EQ(looks, 2u);  // a second after the look that had no answer
  now += std::chrono::milliseconds(500);
  port.write_port(0x378, 16);
  EXPECT_EQ(taken, (std::vector<int>{1, 8, 16}));
  EXPECT_EQ(screen.grid()[11], full_row(""));
}

// A final answer stays on row 12, and nothing is looked for again.
TEST(reached_port, after_a_final_answer_never_looks_again) {
  journal events;
  grid_console screen(events);
  std::chrono::steady_clock::time_point now{};
  int looks = 0;
  port_failure final_answer = registered(port_obstacle::ppdev_program);
  final_answer.final = true;
  reached_port port(
      screen, {nullptr, watching()}, [&] { return ++looks, port_opening{nullptr, final_answer}; }, [&] { return now; },
      std::chrono::seconds(1));
  for (int i = 0; i < 4; ++i) {
    now += std::chrono::seconds(5);
    port.write_port(0x378, 1);
  }
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(screen.grid()[11],
            reason_row(std::string(to_cp437("utilisé via ppdev (corriger, puis relancer)").view())));
}

// A write the port fails is told at that step, with its error, and the
// light runs on the screen until a write goes out again.
TEST(reached_port, a_failed_write_shows_its_error_until_a_write_goes_out) {
  journal events;
  grid_console screen(events);
  std::vector<int> taken;
  auto owned = std::make_unique<yielding_fake>(taken);
  yielding_fake& real = *owned;
  reached_port port(
      screen, {std::move(owned), {}}, [] { return port_opening{}; },
      [] { return std::chrono::steady_clock::time_point{}; }, std::chrono::seconds(1));
  real.next_obstacle = port_obstacle::write_failed;
  port.write_port(0x378, 1);
  EXPECT_EQ(screen.grid()[11], reason_row(std::string(to_cp437("erreur système nº\u00a05 (EIO)").view())));
  EXPECT_EQ(screen.grid()[13], light_row(to_cp437("■ · · · · · · ·")));
  real.next_obstacle = port_obstacle::none;
  port.write_port(0x378, 2);
  EXPECT_EQ(screen.grid()[11], full_row(""));
  EXPECT_EQ(taken, (std::vector<int>{2}));
}

}  // namespace
}  // namespace chaser::testing
