/*
 * Checks the code page table against glibc's converter and against characters picked by hand, then
 * the way back from a character to its byte, and last the conversion of a whole text by the
 * compiler.
 */
#include "device/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

namespace chaser {
namespace {

// glibc's own table of the code page, for the bytes it maps to printable
// characters.
char32_t iconv_cp437(unsigned char byte) {
  // Naming the byte order keeps iconv from writing a byte-order mark, which would fill the four
  // bytes of out.
  iconv_t convert = iconv_open("UTF-32LE", "CP437");
  if (convert == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = 4;
  const std::size_t done = iconv(convert, &in_at, &in_left, &out_at, &out_left);
  iconv_close(convert);
  if (done == static_cast<std::size_t>(-1)) return 0;
  // Lowest byte first: 0x93 gives F4 00 00 00, which is ô. The top byte is cast before its shift,
  // which could overflow an int.
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

TEST(cp437, upper_half_matches_glibc_and_the_lower_half_is_ascii) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(CP437_TO_UNICODE[byte], iconv_cp437(static_cast<unsigned char>(byte))) << std::hex << byte;
  }
  // Stops before 0x7F, where the table has ⌂ and not the ASCII control.
  for (int byte = 0x20; byte < 0x7F; ++byte) EXPECT_EQ(CP437_TO_UNICODE[byte], static_cast<char32_t>(byte));
}

TEST(cp437, the_letters_and_signs_of_the_screen_are_where_the_pc_has_them) {
  EXPECT_EQ(CP437_TO_UNICODE[0x93], U'ô');
  EXPECT_EQ(CP437_TO_UNICODE[0x8A], U'è');
  EXPECT_EQ(CP437_TO_UNICODE[0x82], U'é');
  EXPECT_EQ(CP437_TO_UNICODE[0x85], U'à');
  EXPECT_EQ(CP437_TO_UNICODE[0xFE], U'■');
  EXPECT_EQ(CP437_TO_UNICODE[0xFA], U'·');
  EXPECT_EQ(CP437_TO_UNICODE[0x01], U'☺');
  EXPECT_EQ(CP437_TO_UNICODE[0x7F], U'⌂');
}

TEST(cp437, every_byte_but_0_comes_back_from_its_character) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 0x100; ++byte) {
    const char32_t c = CP437_TO_UNICODE[byte];
    // A character held by two bytes could not lead back to both.
    EXPECT_TRUE(seen.insert(c).second) << std::hex << byte;
    // Below 0x80 the way back keeps control codes: 3 stays 3, whatever sign the table shows for
    // that byte.
    if (byte >= 0x80) {
      EXPECT_EQ(cp437_from_unicode(c), byte) << std::hex << byte;
    }
  }
  EXPECT_EQ(cp437_from_unicode(U'€'), -1);
  EXPECT_EQ(cp437_from_unicode(U'q'), 'q');
  EXPECT_EQ(cp437_from_unicode(3), 3);  // Ctrl+C
}

TEST(cp437, texts_convert_at_compile_time) {
  constexpr auto text = to_cp437("Contrôle é è à ■");
  static_assert(text.view() == "Contr\x93le \x82 \x8A \x85 \xFE");
  SUCCEED();
}

}  // namespace
}  // namespace chaser
