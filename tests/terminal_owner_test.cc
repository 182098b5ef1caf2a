// The terminal's owner on a pseudo-terminal, its output a fake that takes
// all or nothing: the modes it sets and gives back, what it writes when it
// gives the terminal back, a frame the terminal took none of, and the keys
// it reads.
#include "device/terminal/terminal_owner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/terminal/terminal_type.h"
#include "device/terminal/text_grid.h"
#include "fakes/fake_output.h"

namespace chaser::testing {
namespace {

const std::string ESC = "\x1b";

class terminal_owner_test : public ::testing::Test {
 protected:
  void SetUp() override {
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    type_ = terminal_type::load("xterm-256color", nowhere);
    close(nowhere);
    ASSERT_TRUE(type_);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&far_end_, &terminal_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(terminal_, &found_), 0);
    output_.emplace(terminal_);
    owner_.emplace(grid_, *type_, *output_, keys_, terminal_, terminal_, [this] { return now_; });
  }
  void TearDown() override {
    owner_.reset();
    close(terminal_);
    close(far_end_);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(far_end_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whether what was typed is there to read: the terminal hands bytes on
  // a moment after they are typed.
  bool bytes_ready() {
    pollfd ready{terminal_, POLLIN, 0};
    return poll(&ready, 1, 1000) == 1;
  }
  termios modes() const {
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
  }
  // The owner takes the terminal and shows its first screen.
  void take() {
    owner_->take();
    owner_->show();
    output_->sent.clear();
  }

  std::optional<terminal_type> type_;
  int far_end_ = -1;
  int terminal_ = -1;
  termios found_{};
  text_grid grid_;
  // The time bytes are read at and keys decided at: moved by the test.
  terminal_keys::time_point now_{};
  terminal_keys keys_{[this] { return now_; }};
  std::optional<recording_output> output_;
  std::optional<terminal_owner> owner_;
};

TEST_F(terminal_owner_test, holds_the_terminal_in_the_programs_modes_and_gives_back_those_it_found) {
  ASSERT_NE(found_.c_iflag & IXON, 0u);  // a terminal's default
  take();
  const termios held = modes();
  EXPECT_EQ(held.c_lflag & (ISIG | ICANON | ECHO | IEXTEN), 0u);
  EXPECT_EQ(held.c_iflag & (IXON | ICRNL | ISTRIP), 0u);  // Ctrl+S and Enter are keys
  EXPECT_EQ(held.c_cc[VMIN], 1);
  owner_->give_back_for_good();
  const termios back = modes();
  EXPECT_EQ(back.c_lflag, found_.c_lflag);
  EXPECT_EQ(back.c_iflag, found_.c_iflag);
}

// The screen it leaves has plain attributes and the cursor shown, for a
// stop as for good: xterm-256color's rmcup, sgr0 and cnorm, and for good
// its clear.
TEST_F(terminal_owner_test, gives_the_terminal_back_with_plain_attributes_and_the_cursor_shown) {
  const std::string given_back =
      ESC + "[?1049l" + ESC + "[23;0;0t" + ESC + "(B" + ESC + "[m" + ESC + "[?12l" + ESC + "[?25h";
  take();
  owner_->give_back_for_stop();
  ASSERT_EQ(output_->sent.size(), 1u);
  EXPECT_EQ(output_->sent[0], given_back);
  EXPECT_EQ(modes().c_lflag, found_.c_lflag);
  owner_->take_again();
  output_->sent.clear();
  owner_->give_back_for_good();
  ASSERT_EQ(output_->sent.size(), 1u);
  EXPECT_EQ(output_->sent[0], given_back + ESC + "[H" + ESC + "[2J");
}

// Cells the terminal took none of are drawn once it takes output again,
// reached by an absolute move: where its cursor is is not known.
TEST_F(terminal_owner_test, a_frame_the_terminal_took_none_of_is_drawn_again_from_a_known_place) {
  take();
  grid_.move_cursor(5, 26);
  grid_.write_text("42", false);
  output_->takes_nothing = true;
  owner_->show();
  EXPECT_TRUE(output_->sent.empty());
  output_->takes_nothing = false;
  owner_->send_output();  // the terminal said it takes output
  ASSERT_EQ(output_->sent.size(), 1u);
  EXPECT_EQ(output_->sent[0], ESC + "[5;26H42");
}

// Of a frame the terminal took a part of, the rest goes before anything
// drawn since: the bytes reach the terminal in order, a sequence whole.
TEST_F(terminal_owner_test, a_frame_taken_in_part_is_finished_before_the_next_one) {
  take();
  grid_.move_cursor(5, 26);
  grid_.write_text("42", false);
  output_->takes_at_most = 4;
  owner_->show();
  grid_.move_cursor(7, 10);
  grid_.write_text("9", false);
  owner_->show();  // the terminal has not said it takes output
  owner_->show_at_frame_rate();
  owner_->send_output();  // it has: four bytes more
  output_->takes_at_most = SIZE_MAX;
  owner_->send_output();
  std::string reached;
  for (const std::string& bytes : output_->sent) reached += bytes;
  EXPECT_EQ(reached, ESC + "[5;26H42" + ESC + "[7;10H9") << ::testing::PrintToString(output_->sent);
}

// Each byte is stamped with the time the owner read it: an Escape and a
// key read apart by more than the patience are two keys, whenever the
// chaser polls them; read together, they are one (Alt+q, no key).
TEST_F(terminal_owner_test, keys_carry_the_time_they_were_read) {
  using namespace std::chrono_literals;
  take();
  for (const auto& [apart, expected] : std::vector<std::pair<std::chrono::milliseconds, std::vector<std::string>>>{
           {300ms, {"\x1b", "q"}},
           {terminal_keys::ESCAPE_PATIENCE - 1ms, {}},
       }) {
    SCOPED_TRACE(apart.count());
    type("\x1b");
    ASSERT_TRUE(bytes_ready());
    EXPECT_TRUE(owner_->read_keys());
    now_ += apart;
    type("q");
    ASSERT_TRUE(bytes_ready());
    EXPECT_TRUE(owner_->read_keys());
    now_ += 1s;
    std::vector<std::string> got;
    for (std::string key = keys_.poll(); !key.empty(); key = keys_.poll()) got.push_back(key);
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace chaser::testing
