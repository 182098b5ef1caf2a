// UTF-8 as the whole program reads and writes it: the shortest form of a
// Unicode scalar value is a character, anything else is not.
#include "device/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace chaser {
namespace {

struct read_case {
  std::string_view bytes;
  char32_t c;
  std::size_t length;
  std::size_t skip;
  bool cut_off;
};

TEST(next_utf8, reads_the_shortest_forms_only) {
  for (const read_case& r : {
           read_case{"q", U'q', 1, 0, false}, read_case{"\xc3\xa9", U'é', 2, 0, false},
           read_case{"\xe2\x96\xa0", U'■', 3, 0, false}, read_case{"\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4, 0, false},
           read_case{"\xc1\xb1", 0, 0, 1, false},                                      // q in two bytes
           read_case{"\xe0\x81\xb1", 0, 0, 3, false},                                  // in three
           read_case{"\xf0\x80\x81\xb1", 0, 0, 4, false},                              // in four
           read_case{"\xed\xa0\x80", 0, 0, 3, false},                                  // a surrogate
           read_case{"\xf4\x90\x80\x80", 0, 0, 4, false},                              // beyond U+10FFFF
           read_case{"\x80", 0, 0, 1, false}, read_case{"\xe2\x96q", 0, 0, 2, false},  // cut short: q starts anew
           read_case{"\xe2\x96", 0, 0, 2, true},                                       // the rest to come
       }) {
    const utf8_character got = next_utf8(r.bytes, 0);
    EXPECT_EQ(got.c, r.c) << ::testing::PrintToString(std::string(r.bytes));
    EXPECT_EQ(got.length, r.length) << ::testing::PrintToString(std::string(r.bytes));
    EXPECT_EQ(got.skip, r.skip) << ::testing::PrintToString(std::string(r.bytes));
    EXPECT_EQ(got.cut_off, r.cut_off) << ::testing::PrintToString(std::string(r.bytes));
  }
}

TEST(append_utf8, writes_what_next_utf8_reads_back_at_every_length_boundary) {
  for (const char32_t c : {U'\0', U'\x7f', U'\x80', U'\u07ff', U'\u0800', U'\uffff', U'\U00010000', U'\U0010FFFF'}) {
    std::string out;
    append_utf8(out, c);
    const utf8_character back = next_utf8(std::string_view(out), 0);
    EXPECT_EQ(back.c, c);
    EXPECT_EQ(back.length, out.size()) << static_cast<unsigned>(c);
    EXPECT_EQ(out.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace chaser
