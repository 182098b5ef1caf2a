/*
 * Runs run_chaser against a fake console, port and timer that all record into one journal, so that
 * a test can check the order of events across the devices. The run() of the fixture copies the
 * shown screen at each wait, which pairs frames[i] with timer.waits[i]. Keys are typed ahead, or
 * from during_wait at a chosen step. The loop returns only on q or Q, so each test that runs it
 * must type one. The last test checks wait_counts_for by itself, with no device.
 */
#include "chaser/chaser_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "device/cp437.h"
#include "fakes/fake_devices.h"

namespace chaser::testing {
namespace {

constexpr std::uint16_t DATA_PORT = 0x378;

// The caller gives the number with its sign position and its trailing blank, as " 128 ". The label
// goes through to_cp437 because rows are compared in code page bytes, not in UTF-8.
std::string value_row(std::string_view number) {
  return full_row(std::string(to_cp437("Valeur décimale envoyée :").view()) + std::string(number) + "   ");
}
std::string speed_row(std::string_view number) { return full_row("Vitesse :" + std::string(number) + "   "); }

class chaser_loop : public ::testing::Test {
 protected:
  // Runs the loop to its end, taking a copy of the shown screen at each wait.
  int run() {
    // The frame is copied before during_wait runs, so a key typed there cannot change it. The
    // timer has already recorded the wait by then: wait_number counts from 1, and wait 8, with 128
    // lit, is frames[7].
    timer.on_wait = [this](std::uint64_t) {
      frames.push_back(screen.shown());
      // Calling an empty std::function would throw, and most tests set none.
      if (during_wait) during_wait(timer.waits.size());
    };
    return run_chaser(screen, port, timer);
  }
  // The events of these kinds only, in their order.
  std::vector<std::string> events_of(std::initializer_list<std::string_view> kinds) const {
    std::vector<std::string> out;
    for (const auto& event : events) {
      for (const auto kind : kinds) {
        // Matches at the start of the event only. No kind may be a prefix of another in the same
        // call, or an event would be listed twice.
        if (event.rfind(kind, 0) == 0) out.push_back(event);
      }
    }
    return out;
  }

  // Declared before the three fakes that are built with it: members are constructed in this order
  // and destroyed in the reverse one.
  journal events;
  grid_console screen{events};
  recording_port port{events};
  recording_timer timer{events};
  std::vector<screen_rows> frames;
  std::function<void(std::size_t wait_number)> during_wait;
};

TEST_F(chaser_loop, start_up_clears_zeroes_the_port_and_draws_the_fixed_rows_before_the_first_step) {
  screen.type("q");
  ASSERT_EQ(run(), 0);

  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "clear");
  EXPECT_EQ(events[1], "port 888 0");
  const auto moves = events_of({"move"});
  // Rows 1, 3, 9, 20 and 22 are the fixed ones; rows 5 and 7, the value and the speed, belong to
  // the first step.
  const std::vector<std::string> fixed_then_live = {"move 1,1",  "move 3,1", "move 9,1", "move 20,1",
                                                    "move 22,1", "move 5,1", "move 7,1"};
  ASSERT_GE(moves.size(), fixed_then_live.size());
  EXPECT_EQ(std::vector<std::string>(moves.begin(), moves.begin() + 7), fixed_then_live);
}

TEST_F(chaser_loop, first_step_shows_the_whole_screen_while_the_port_holds_1) {
  screen.type("q");
  run();

  ASSERT_FALSE(frames.empty());
  screen_rows expected;
  // Rows with no text must be blank too. The index is one less than the row on the screen: the
  // value, in row 5, is expected[4].
  expected.fill(full_row(""));
  expected[0] = full_row(to_cp437("Contrôle du port Parallèle : Module BRIMALOUTE"));
  expected[2] = full_row(to_cp437("Envoie des donnés en cours. . ."));
  expected[4] = value_row(" 1 ");
  expected[6] = speed_row(" 5000 ");
  expected[8] = full_row("Taper Q pour qitter et - ou + pour faire varier la vitesse");
  expected[19] = full_row(to_cp437("Si vous avez des questions des trucs à me dire enoyez moi un email à :"));
  expected[21] = full_row(to_cp437("chaser@example.org  (mom prénom c'est Dorvenlac)"));
  for (int row = 0; row < SCREEN_ROWS; ++row) EXPECT_EQ(frames[0][row], expected[row]) << "row " << row + 1;
  EXPECT_EQ(port.bytes, (std::vector<std::uint8_t>{0, 1}));
}

TEST_F(chaser_loop, two_cycles_write_each_line_in_turn_wait_each_time_and_poll_except_after_128) {
  during_wait = [this](std::size_t wait) {
    // Eight waits make the first cycle; the seventh of the second, 8 + 7 = 15, comes with 64.
    if (wait == 15) screen.type("q");  // during the second cycle's 64
  };
  run();

  EXPECT_EQ(port.bytes, (std::vector<std::uint8_t>{0, 1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64}));
  EXPECT_EQ(timer.waits, std::vector<std::uint64_t>(15, 5000));

  std::vector<std::string> expected = {"clear", "port 888 0"};
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (int value = 1; value <= 128; value *= 2) {
      // The poll after 64 reads the q, so the second 128 is never written.
      if (cycle == 1 && value == 128) break;
      expected.push_back("port 888 " + std::to_string(value));
      expected.push_back("wait 5000");
      if (value != 128) expected.push_back("poll");
    }
  }
  expected.push_back("clear");
  expected.push_back("end");
  EXPECT_EQ(events_of({"port", "wait", "poll", "clear", "end"}), expected);
}

TEST_F(chaser_loop, a_key_typed_while_128_is_lit_is_read_after_the_output_1_and_its_wait) {
  during_wait = [this](std::size_t wait) {
    // No poll follows 128, so the "+" stays queued through the output 1 and wait 9. The poll after
    // that takes it, and wait 10, with 2 lit, is the first of 4900.
    if (wait == 8) screen.type("+");   // 128 is lit
    if (wait == 10) screen.type("q");  // 2 is lit
  };
  run();

  EXPECT_EQ(port.bytes, (std::vector<std::uint8_t>{0, 1, 2, 4, 8, 16, 32, 64, 128, 1, 2}));
  // The wait after the output 1 is still the old one; the "+" shows and
  // counts from the next step on.
  EXPECT_EQ(timer.waits[8], 5000u);
  EXPECT_EQ(timer.waits[9], 4900u);
  EXPECT_EQ(frames[8][6], speed_row(" 5000 "));
  EXPECT_EQ(frames[9][6], speed_row(" 4900 "));
}

TEST_F(chaser_loop, keys_typed_ahead_are_taken_one_per_step_and_other_keys_change_nothing) {
  // Six keys for the six polls after 1 to 32. The two-byte key needs its length given, as its
  // first byte is a NUL, and it uses up one step like any other.
  for (const std::string& key : std::vector<std::string>{"+", "x", std::string("\0H", 2), "-", "-", "q"}) {
    screen.type(key);
  }
  run();

  EXPECT_EQ(port.bytes, (std::vector<std::uint8_t>{0, 1, 2, 4, 8, 16, 32}));
  EXPECT_EQ(timer.waits, (std::vector<std::uint64_t>{5000, 4900, 4900, 4900, 5000, 5100}));
  EXPECT_EQ(frames[1][4], value_row(" 2 "));
  EXPECT_EQ(frames[1][6], speed_row(" 4900 "));
}

TEST_F(chaser_loop, fifty_presses_of_plus_reach_zero_with_no_wait_and_one_more_shows_minus_100) {
  for (int i = 0; i < 51; ++i) screen.type("+");
  screen.type("q");
  run();

  ASSERT_EQ(frames.size(), timer.waits.size());
  // The waits of all the steps that show this speed. There can be more than one, since the step
  // after 128 comes without a poll and keeps the speed.
  auto steps_showing = [&](std::string_view number) {
    std::vector<std::uint64_t> waits;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (frames[i][6] == speed_row(number)) waits.push_back(timer.waits[i]);
    }
    return waits;
  };
  const auto at_100 = steps_showing(" 100 ");
  ASSERT_FALSE(at_100.empty());
  EXPECT_EQ(at_100, std::vector<std::uint64_t>(at_100.size(), 100));
  const auto at_zero = steps_showing(" 0 ");
  ASSERT_FALSE(at_zero.empty());
  EXPECT_EQ(at_zero, std::vector<std::uint64_t>(at_zero.size(), 0));
  // The minus sign takes the sign position; the three blanks cover what is
  // left of a longer number.
  EXPECT_EQ(frames.back()[6], speed_row("-100 "));
  EXPECT_EQ(timer.waits.back(), 0u);

  // Every step is shown before its wait, with a wait or none.
  const auto shows = events_of({"refresh", "wait"});
  // Exactly one refresh and one wait a step: the even and odd places below rely on it.
  ASSERT_EQ(shows.size(), 2 * timer.waits.size());
  for (std::size_t i = 0; i < timer.waits.size(); ++i) {
    EXPECT_EQ(shows[2 * i], "refresh") << i;
    EXPECT_EQ(shows[2 * i + 1].substr(0, 4), "wait") << i;
  }
}

TEST_F(chaser_loop, going_from_128_back_to_1_leaves_nothing_of_the_longer_number) {
  during_wait = [this](std::size_t wait) {
    if (wait == 9) screen.type("q");
  };
  run();

  // Rows are compared whole, so a 2 or an 8 left over from 128 would fail the second check.
  EXPECT_EQ(frames[7][4], value_row(" 128 "));
  EXPECT_EQ(frames[8][4], value_row(" 1 "));
}

struct quit_case {
  std::string key;
  int keys_before;  // ignored keys typed ahead of it
  std::uint8_t last_byte;
};

// The case's name in the test's name: the key and the keys before it, the
// same in every run (gtest would print the bytes of the case, its string's
// address among them).
void PrintTo(const quit_case& c, std::ostream* out) { *out << c.key << " after " << c.keys_before << " keys"; }

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test beside the one of chaser_loop.
class chaser_quit : public chaser_loop, public ::testing::WithParamInterface<quit_case> {};

TEST_P(chaser_quit, clears_the_screen_ends_and_leaves_the_last_pattern_on_the_port) {
  for (int i = 0; i < GetParam().keys_before; ++i) screen.type("a");
  screen.type(GetParam().key);
  EXPECT_EQ(run(), 0);

  EXPECT_EQ(port.bytes.back(), GetParam().last_byte);
  const std::vector<std::string> ending = {"clear", "end"};
  // With these as the last two events, nothing is written to the port after the final clear.
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()), ending);
  for (const auto& row : screen.shown()) EXPECT_EQ(row, full_row(""));
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
}

// One key is read a step: two ignored keys use up the polls after 1 and 2, so q is read with 4
// lit. With seven, the eighth poll comes only after the next cycle's 1, as 128 has none.
INSTANTIATE_TEST_SUITE_P(keys, chaser_quit,
                         ::testing::Values(quit_case{"q", 0, 1}, quit_case{"Q", 0, 1}, quit_case{"q", 2, 4},
                                           quit_case{"Q", 6, 64}, quit_case{"q", 7, 1}));

TEST(wait_counts_for, counts_as_a_counter_from_1_to_the_limit_with_no_ceiling) {
  struct wait_case {
    float limit;
    std::uint64_t counts;
  };
  // For 2.5 the counter passes 1 and 2 and stops at 3. From 16777216 on, a float counter could no
  // longer grow by 1, and 1e10 does not fit in 32 bits; both must still count in full.
  const wait_case cases[] = {
      {5000, 5000},
      {1, 1},
      {0, 0},
      {-100, 0},
      {0.5f, 0},
      {2.5f, 2},
      {16777216.0f, 16777216},
      {16777218.0f, 16777218},
      {1e10f, 10000000000ull},
  };
  for (const auto& c : cases) EXPECT_EQ(wait_counts_for(c.limit), c.counts) << c.limit;
}

}  // namespace
}  // namespace chaser::testing
