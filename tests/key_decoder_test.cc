#include "device/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chaser {
namespace {

std::span<const unsigned char> bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string ext(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct key_case {
  std::string input;
  std::size_t consumed;
  std::string text;
};

void check(const std::vector<key_case>& cases, bool more_may_come) {
  for (const auto& c : cases) {
    const decoded_key key = decode_key(bytes(c.input), more_may_come);
    EXPECT_EQ(key.consumed, c.consumed) << ::testing::PrintToString(c.input);
    EXPECT_EQ(key.text, c.text) << ::testing::PrintToString(c.input);
  }
}

TEST(decode_key, ordinary_keys_are_their_character) {
  check(
      {
          {"q", 1, "q"},
          {"Q", 1, "Q"},
          {"+", 1, "+"},
          {"-", 1, "-"},
          {"qq", 1, "q"},       // one key at a time
          {"\x03", 1, "\x03"},  // Ctrl+C
          {"\x1a", 1, "\x1a"},  // Ctrl+Z
          {"\x1c", 1, "\x1c"},  // Ctrl+backslash
          {"\r", 1, "\r"},
          {"\x7f", 1, "\x7f"},
          {"\xc3\xa9", 2, "\x82"},      // é
          {"\xc3\xb4x", 2, "\x93"},     // ô
          {"\xe2\x96\xa0", 3, "\xfe"},  // ■
          {"\xe2\x82\xac", 3, ""},      // € is not in the code page
          {"\xf0\x9f\x98\x80", 4, ""},  // nor an emoji
      },
      true);
}

TEST(decode_key, extended_keys_give_0_and_the_pc_scan_code) {
  check(
      {
          {"\x1b[A", 3, ext(0x48)},   {"\x1b[B", 3, ext(0x50)},   {"\x1b[C", 3, ext(0x4D)},
          {"\x1b[D", 3, ext(0x4B)},   {"\x1bOA", 3, ext(0x48)},   {"\x1b[1;5A", 6, ext(0x48)},
          {"\x1b[H", 3, ext(0x47)},   {"\x1b[F", 3, ext(0x4F)},   {"\x1b[1~", 4, ext(0x47)},
          {"\x1b[4~", 4, ext(0x4F)},  {"\x1b[5~", 4, ext(0x49)},  {"\x1b[6~", 4, ext(0x51)},
          {"\x1b[2~", 4, ext(0x52)},  {"\x1b[3~", 4, ext(0x53)},  {"\x1bOP", 3, ext(0x3B)},
          {"\x1bOS", 3, ext(0x3E)},   {"\x1b[11~", 5, ext(0x3B)}, {"\x1b[15~", 5, ext(0x3F)},
          {"\x1b[17~", 5, ext(0x40)}, {"\x1b[21~", 5, ext(0x44)}, {"\x1b[23~", 5, ext(0x85)},
          {"\x1b[24~", 5, ext(0x86)}, {"\x1b[[A", 4, ext(0x3B)},  {"\x1b[[E", 4, ext(0x3F)},
          {"\x1b[Z", 3, ext(0x0F)},
      },
      true);
}

TEST(decode_key, keypad_in_application_mode_gives_its_characters) {
  check({{"\x1bOk", 3, "+"}, {"\x1bOm", 3, "-"}, {"\x1bOp", 3, "0"}, {"\x1bOy", 3, "9"}, {"\x1bOM", 3, "\r"}}, true);
}

TEST(decode_key, other_sequences_are_consumed_whole_and_give_nothing) {
  check(
      {
          {"\x1b[99~", 5, ""},
          {"\x1b[2A", 4, ""},
          {"\x1b[<0;10;5M", 10, ""},  // SGR mouse report
          {"\x1b[M !!q", 6, ""},      // X10 mouse report: three bytes after M
          {"\x1b[200~", 6, ""},       // bracketed paste start
          {"\x1b[?1;2c", 7, ""},
          {"\x1bOz", 3, ""},
          {"\x1bx", 2, ""},                                // Alt+x
          {"\x1b[1\x03", 3, ""},                           // cut by a control byte: it is the next key
          {"\x1b[" + std::string(33, '0') + "q", 36, ""},  // long parameters: the final byte with them
          {"\x1b[1 ;2 q", 8, ""},                          // intermediates among the parameters
          {"\x80", 1, ""},
          {"\xc0\xaf", 1, ""},
          {"\xff", 1, ""},
          {"\xe0\x80\xaf", 3, ""},      // overlong UTF-8
          {"\xed\xa0\x80", 3, ""},      // a surrogate
          {"\xf0\x80\x81\xb1", 4, ""},  // q as an overlong four-byte form
          {"\xf4\x90\x80\x80", 4, ""},  // beyond U+10FFFF
          {"\xc3q", 1, ""},             // cut short: q is the next key
      },
      true);
}

TEST(decode_key, half_a_key_waits_for_the_rest_or_is_taken_as_it_stands) {
  check({{"\x1b", 0, ""},
         {"\x1b[", 0, ""},
         {"\x1b[1;5", 0, ""},
         {"\x1bO", 0, ""},
         {"\x1b[M!", 0, ""},
         {"\xe2\x96", 0, ""}},
        true);
  check({{"\x1b", 1, "\x1b"},
         {"\x1b[", 2, ""},
         {"\x1b[1;5", 5, ""},
         {"\x1bO", 2, ""},
         {"\x1b[M!", 4, ""},
         {"\xe2\x96", 2, ""}},
        false);
}

TEST(decode_key, control_strings_are_consumed_up_to_their_end_and_give_nothing) {
  check(
      {
          {"\x1b]0;title\x07q", 10, ""},         // OSC ended by BEL
          {"\x1b]0;title\x1b\\q", 11, ""},       // by ST
          {"\x1b]0;t\xc2\xa9\xc2\x9cq", 9, ""},  // by ST as UTF-8, after a © in UTF-8
          {"\x1b]0;a\x9cq\x07", 8, ""},          // a lone 0x9C is no ST
          {"\x1b]0;t\x1b[A", 5, ""},             // an Escape that starts another sequence ends it
          {"\x1bP1$r0m\x1b\\", 9, ""},           // DCS
          {"\x1bXq\x07", 4, ""},                 // SOS
          {"\x1b^q\x07", 4, ""},                 // PM
          {"\x1b_q\x07", 4, ""},                 // APC
          {"\xc2\x9d"
           "0;q\x07+",
           6, ""},  // OSC as a C1 control in UTF-8
          {"\xc2\x9b"
           "A",
           3, ext(0x48)},         // and CSI
          {"\xc2\x8fk", 3, "+"},  // and SS3
      },
      true);
  check({{"\x1b]0;ti", 0, ""}, {"\x1b]0;ti\x1b", 0, ""}, {"\x1b]0;ti\xc2", 0, ""}, {"\xc2", 0, ""}}, true);
  check({{"\x1b]0;ti", 6, ""}, {"\x1b]0;ti\x1b", 7, ""}, {"\x1b]0;ti\xc2", 7, ""}}, false);
}

// Sequences longer than the decoder looks at: what is taken of them, and
// what is left open for the bytes that follow.
struct long_case {
  const char* name;
  std::string input;
  std::size_t consumed;
  open_sequence left_open;
};

TEST(decode_key, a_sequence_longer_than_it_looks_at_is_left_open_whatever_more_may_come) {
  const std::string longest_parameters(MAX_SEQUENCE_BYTES - 3, '1');
  for (const auto& [name, input, consumed, left_open] : std::vector<long_case>{
           {"control_ending_within", "\x1b[" + longest_parameters + "~", MAX_SEQUENCE_BYTES, open_sequence::none},
           {"control_going_on", "\x1b[" + longest_parameters + "11~", MAX_SEQUENCE_BYTES, open_sequence::control},
           {"control_ending_just_past", "\x1b[" + longest_parameters + "1~", MAX_SEQUENCE_BYTES,
            open_sequence::control},
           {"string_going_on", "\x1b]" + std::string(100, 'q') + "\x07", MAX_SEQUENCE_BYTES, open_sequence::string},
           {"string_at_its_end", "\x1b]" + std::string(MAX_SEQUENCE_BYTES - 3, 'q') + "\x1b\\", MAX_SEQUENCE_BYTES + 1,
            open_sequence::none},
       }) {
    for (const bool more_may_come : {true, false}) {
      const decoded_key key = decode_key(bytes(input), more_may_come);
      EXPECT_EQ(key.consumed, consumed) << name;
      EXPECT_EQ(key.text, "") << name;
      EXPECT_EQ(key.left_open, left_open) << name;
    }
  }
}

struct swallow_case {
  open_sequence open;
  std::string input;
  bool more_may_come;
  std::size_t swallowed;
  open_sequence open_after;
};

TEST(swallow_rest, takes_the_bytes_of_the_sequence_up_to_its_end) {
  constexpr auto control = open_sequence::control;
  constexpr auto string = open_sequence::string;
  constexpr auto none = open_sequence::none;
  for (const auto& [open, input, more_may_come, swallowed, open_after] : std::vector<swallow_case>{
           {control, "1;2 3~q", true, 6, none},
           {control, "12\x03q", true, 2, none},  // cut by a control byte: it is the next key
           {control, "123", true, 3, control},
           {string, "ab\x07q", true, 3, none},
           {string, "ab\x1b\\q", true, 4, none},
           {string, "ab\xc2\x9cq", true, 4, none},
           {string, "ab\x1b[A", true, 2, none},  // the arrow is the next key
           {string, "a\xc2\xa9\x9cq", true, 5, string},
           {string, "ab\x1b", true, 2, string},  // the Escape is looked at with what follows
           {string, "ab\x1b", false, 3, string},
           {string, "ab\xc2", true, 2, string},
           {none, "q", true, 0, none},
       }) {
    open_sequence state = open;
    EXPECT_EQ(swallow_rest(state, bytes(input), more_may_come), swallowed) << ::testing::PrintToString(input);
    EXPECT_EQ(state, open_after) << ::testing::PrintToString(input);
  }
}

TEST(decode_key, escape_before_another_key_is_the_escape_key) {
  check({{"\x1b\x1b[A", 1, "\x1b"},
         {"\x1b\x03", 1, "\x1b"},
         {"\x1b\xc3\xa9", 1, "\x1b"},
         {"\x1b\x80", 1, "\x1b"}},  // a byte that starts no character is no Alt key
        true);
}

}  // namespace
}  // namespace chaser
