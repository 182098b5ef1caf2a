#include "device/keys/terminal_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace chaser {
namespace {

using namespace std::chrono_literals;

// Keys arrive as the program's wait reads them: bytes with the time they
// were read, on a clock that moves only when the test moves it.
class terminal_keys_test : public ::testing::Test {
 protected:
  void type(const std::string& bytes) {
    keys_.arrived(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                  now_);
  }
  terminal_keys::time_point now_{};
  terminal_keys keys_{[this] { return now_; }};
};

TEST_F(terminal_keys_test, returns_nothing_when_no_key_is_there) { EXPECT_EQ(keys_.poll(), ""); }

TEST_F(terminal_keys_test, returns_keys_typed_ahead_one_per_call_in_order) {
  type("+\x1b[Aq");
  EXPECT_EQ(keys_.poll(), "+");
  EXPECT_EQ(keys_.poll(), std::string("\0H", 2));
  EXPECT_EQ(keys_.poll(), "q");
  EXPECT_EQ(keys_.poll(), "");
}

TEST_F(terminal_keys_test, a_lone_escape_holds_nothing_up_and_becomes_the_escape_key) {
  type("\x1b");
  EXPECT_EQ(keys_.poll(), "");
  now_ += terminal_keys::ESCAPE_PATIENCE - 1ms;
  EXPECT_EQ(keys_.poll(), "");
  now_ += 1ms;
  EXPECT_EQ(keys_.poll(), "\x1b");
  type("q");
  EXPECT_EQ(keys_.poll(), "q");
}

// When each byte comes decides what it is: the bytes of one key come within
// the patience of its first, whatever the reads.
struct timing_case {
  const char* name;
  std::vector<std::pair<std::chrono::milliseconds, std::string>> typed;  // after the previous, as read
  std::vector<std::string> keys;
};

TEST(terminal_keys, a_key_typed_after_the_patience_is_its_own_key_a_sequence_typed_together_is_one) {
  for (const auto& [name, typed, expected] : std::vector<timing_case>{
           {"escape_then_q_later", {{0ms, "\x1b"}, {300ms, "q"}}, {"\x1b", "q"}},
           {"escape_then_plus_later", {{0ms, "\x1b"}, {6ms, "+"}}, {"\x1b", "+"}},
           {"escape_then_o_k_later", {{0ms, "\x1b"}, {300ms, "Ok"}}, {"\x1b", "O", "k"}},
           {"alt_q_together", {{0ms, "\x1bq"}}, {}},
           {"arrow_in_two_reads", {{0ms, "\x1b["}, {4ms, "A"}}, {std::string("\0H", 2)}},
           {"keypad_plus_in_three_reads", {{0ms, "\x1b"}, {1ms, "O"}, {1ms, "k"}}, {"+"}},
           {"utf8_cut_by_a_pause", {{0ms, "\xc3"}, {300ms, "\xa9q"}}, {"q"}},
           {"sequence_in_reads_that_last_longer_than_the_patience",
            {{0ms, "\x1b["}, {4ms, "1;5"}, {4ms, "A"}},
            {std::string("\0H", 2)}},
           {"long_parameters_and_their_final_pasted", {{0ms, "\x1b[" + std::string(33, '0') + "q+"}}, {"+"}},
           {"parameters_longer_than_held_in_reads",
            {{0ms, "\x1b[" + std::string(100, '1')}, {4ms, std::string(100, '1')}, {4ms, "1~+"}},
            {"+"}},
           {"string_longer_than_held_its_end_split_between_reads",
            {{0ms, "\x1b]52;c;" + std::string(100, 'q')}, {4ms, "qq\x1b"}, {1ms, "\\-"}},
            {"-"}},
           {"long_string_ended_by_another_sequence",
            {{0ms, "\x1b]" + std::string(100, 'q') + "\x1b[A"}},
            {std::string("\0H", 2)}},
           {"long_parameters_cut_by_a_pause", {{0ms, "\x1b[" + std::string(100, '1')}, {300ms, "q"}}, {"q"}},
           {"long_string_cut_by_a_pause", {{0ms, "\x1b]" + std::string(100, 'q')}, {300ms, "q"}}, {"q"}},
           // A terminal's sequence in two pieces, whatever the pause between
           // them, costs none of the keys after it.
           {"parameters_and_their_end_in_pieces_a_moment_apart",
            {{0ms, "\x1b[1;2;3;4;5;6;7;8"}, {20ms, ";9;10~"}, {500ms, "+"}},
            {"+"}},
           {"parameters_and_their_end_in_pieces_seconds_apart",
            {{0ms, "\x1b[1;2;3;4;5;6;7;8;9;10;11"}, {3s, ";12;13~"}, {500ms, "-"}},
            {"-"}},
           {"the_final_alone_after_a_pause", {{0ms, "\x1b[15"}, {50ms, "~"}, {300ms, "+"}}, {"+"}},
           {"alt_bracket_then_a_key_typed_later", {{0ms, "\x1b["}, {300ms, "+"}}, {"+"}},
       }) {
    SCOPED_TRACE(name);
    terminal_keys::time_point now{};
    terminal_keys keys([&] { return now; });
    for (const auto& [after, bytes] : typed) {
      now += after;
      keys.arrived(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                   now);
    }
    now += 1s;
    std::vector<std::string> got;
    for (std::string key = keys.poll(); !key.empty(); key = keys.poll()) got.push_back(key);
    EXPECT_EQ(got, expected);
  }
}

TEST_F(terminal_keys_test, the_buffer_holds_15_keys_drops_the_rest_and_rings_at_most_once_a_poll) {
  type("abcdefghijklmnopqrst");
  type("uvw");
  EXPECT_TRUE(keys_.bell_due());
  EXPECT_FALSE(keys_.bell_due());  // one bell for everything dropped before the poll
  std::string taken;
  for (std::string key = keys_.poll(); !key.empty(); key = keys_.poll()) {
    taken += key;
    // There is room for one key after each poll: it is taken, the next dropped.
    if (taken.size() == 1) {
      type("xy");
      EXPECT_TRUE(keys_.bell_due());
    }
  }
  EXPECT_EQ(taken, "abcdefghijklmnox");
  EXPECT_FALSE(keys_.bell_due());
}

TEST_F(terminal_keys_test, keys_that_mean_nothing_take_no_room) {
  std::string ignored;
  for (int i = 0; i < 20; ++i) ignored += "\x1b[99~\xe2\x82\xac";  // an unknown key, a euro sign
  type(ignored + "q");
  EXPECT_EQ(keys_.poll(), "q");
  EXPECT_FALSE(keys_.bell_due());
}

}  // namespace
}  // namespace chaser
