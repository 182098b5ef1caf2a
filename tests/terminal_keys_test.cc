#include "device/terminal_keys.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "device/outside_events.h"

namespace chaser {
namespace {

// Keys arrive through a pipe, as they would from a terminal in raw mode.
class terminal_keys_test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  int fds_[2] = {-1, -1};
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
  terminal_keys keys(fds_[0]);
  type("\x1b");
  EXPECT_EQ(keys.poll(), "");
  std::this_thread::sleep_for(terminal_keys::ESCAPE_PATIENCE + std::chrono::milliseconds(2));
  EXPECT_EQ(keys.poll(), "\x1b");
  type("q");
  EXPECT_EQ(keys.poll(), "q");
}

TEST_F(terminal_keys_test, a_sequence_that_arrives_in_two_reads_is_one_key) {
  terminal_keys keys(fds_[0]);
  type("\x1bO");
  EXPECT_EQ(keys.poll(), "");
  type("k");
  EXPECT_EQ(keys.poll(), "+");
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
