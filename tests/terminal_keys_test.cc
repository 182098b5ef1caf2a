#include "device/terminal_keys.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/outside_events.h"

namespace chaser {
namespace {

using namespace std::chrono_literals;

// Keys arrive through a pipe, as they would from a terminal in raw mode.
class terminal_keys_test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // A clock that moves only when the test moves it.
  terminal_keys::clock clock() {
    return [this] { return now_; };
  }
  int fds_[2] = {-1, -1};
  terminal_keys::time_point now_{};
};

TEST_F(terminal_keys_test, returns_nothing_at_once_when_no_key_is_there) {
  terminal_keys keys(fds_[0]);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keys.poll(), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(terminal_keys_test, returns_keys_typed_ahead_one_per_call_in_order) {
  terminal_keys keys(fds_[0]);
  type("+\x1b[Aq");
  EXPECT_EQ(keys.poll(), "+");
  EXPECT_EQ(keys.poll(), std::string("\0H", 2));
  EXPECT_EQ(keys.poll(), "q");
  EXPECT_EQ(keys.poll(), "");
}

TEST_F(terminal_keys_test, a_lone_escape_holds_nothing_up_and_becomes_the_escape_key) {
  terminal_keys keys(fds_[0], clock());
  type("\x1b");
  EXPECT_EQ(keys.poll(), "");
  now_ += terminal_keys::ESCAPE_PATIENCE - 1ms;
  EXPECT_EQ(keys.poll(), "");
  now_ += 1ms;
  EXPECT_EQ(keys.poll(), "\x1b");
  type("q");
  EXPECT_EQ(keys.poll(), "q");
}

// When each byte comes decides what it is: the bytes of one key come within
// the patience of its first, whatever the reads.
struct timing_case {
  const char* name;
  std::vector<std::pair<std::chrono::milliseconds, std::string>> typed;  // after the previous, as typed
  std::vector<std::string> keys;
};

TEST_F(terminal_keys_test, a_key_typed_after_the_patience_is_its_own_key_a_sequence_typed_together_is_one) {
  for (const auto& [name, typed, expected] : std::vector<timing_case>{
           {"escape_then_q_later", {{0ms, "\x1b"}, {300ms, "q"}}, {"\x1b", "q"}},
           {"escape_then_plus_later", {{0ms, "\x1b"}, {6ms, "+"}}, {"\x1b", "+"}},
           {"escape_then_o_k_later", {{0ms, "\x1b"}, {300ms, "Ok"}}, {"\x1b", "O", "k"}},
           {"alt_q_together", {{0ms, "\x1bq"}}, {}},
           {"arrow_in_two_reads", {{0ms, "\x1b["}, {4ms, "A"}}, {std::string("\0H", 2)}},
           {"keypad_plus_in_three_reads", {{0ms, "\x1b"}, {1ms, "O"}, {1ms, "k"}}, {"+"}},
           {"utf8_cut_by_a_pause", {{0ms, "\xc3"}, {300ms, "\xa9q"}}, {"q"}},
       }) {
    SCOPED_TRACE(name);
    terminal_keys keys(fds_[0], clock());
    // The keys are read as they come, as the console does when told that
    // keys have arrived, and taken afterwards.
    for (const auto& [after, bytes] : typed) {
      now_ += after;
      type(bytes);
      keys.read_ready();
    }
    now_ += 1s;
    std::vector<std::string> got;
    for (std::string key = keys.poll(); !key.empty(); key = keys.poll()) got.push_back(key);
    EXPECT_EQ(got, expected);
  }
}

TEST_F(terminal_keys_test, the_buffer_holds_15_keys_drops_the_rest_and_rings_at_most_once_a_poll) {
  terminal_keys keys(fds_[0], clock());
  type("abcdefghijklmnopqrst");
  keys.read_ready();
  type("uvw");
  keys.read_ready();
  EXPECT_TRUE(keys.bell_due());
  EXPECT_FALSE(keys.bell_due());  // one bell for everything dropped before the poll
  std::string taken;
  for (std::string key = keys.poll(); !key.empty(); key = keys.poll()) {
    taken += key;
    // There is room for one key after each poll: it is taken, the next dropped.
    if (taken.size() == 1) {
      type("xy");
      keys.read_ready();
      EXPECT_TRUE(keys.bell_due());
    }
  }
  EXPECT_EQ(taken, "abcdefghijklmnox");
  EXPECT_FALSE(keys.bell_due());
}

TEST_F(terminal_keys_test, keys_that_mean_nothing_take_no_room) {
  terminal_keys keys(fds_[0], clock());
  std::string ignored;
  for (int i = 0; i < 20; ++i) ignored += "\x1b[99~\xe2\x82\xac";  // an unknown key, a euro sign
  type(ignored + "q");
  EXPECT_EQ(keys.poll(), "q");
  EXPECT_FALSE(keys.bell_due());
}

TEST(terminal_keys, a_terminal_that_hangs_up_ends_the_program_once_its_keys_are_taken) {
  int terminal = -1;
  int far_end = -1;
  ASSERT_EQ(openpty(&far_end, &terminal, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  terminal_keys keys(terminal);
  ASSERT_EQ(write(far_end, "+", 1), 1);
  // The line discipline hands the byte on a moment later.
  std::string key;
  for (int tries = 0; tries < 1000 && key.empty(); ++tries) {
    key = keys.poll();
    if (key.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(key, "+");
  close(far_end);  // the terminal window is closed
  try {
    keys.poll();
    ADD_FAILURE() << "a terminal that hung up is read on";
  } catch (const ended_from_outside& end) {
    EXPECT_EQ(end.status, 128 + SIGHUP);
  }
  close(terminal);
}

}  // namespace
}  // namespace chaser
