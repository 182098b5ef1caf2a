// Reading and writing UTF-8, one character at a time, by one rule for the
// whole program (the keys, the screen's texts, the terminal's character
// set, the command line): a character is the shortest form of a Unicode
// scalar value. Overlong forms (F0 80 81 B1 for "q"), surrogates and values
// beyond U+10FFFF are no character.
#pragma once

#include <cstddef>
#include <string>

namespace chaser {

struct utf8_character {
  char32_t c = 0;
  std::size_t length = 0;  // bytes it takes; 0 when the bytes are no character
  // When they are none: the bytes that make up what is no character (a byte
  // that starts none, the bytes before one that cuts a character short, or
  // a whole overlong form, surrogate or value beyond U+10FFFF), at least
  // one; and whether the text ends inside a character, whose rest may be
  // still to come (skip is then the bytes up to the end).
  std::size_t skip = 0;
  bool cut_off = false;
};

// The character that starts at byte at of text (a std::string_view or a
// std::span of bytes), which must hold one byte there at least.
template <typename Bytes>
constexpr utf8_character next_utf8(const Bytes& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0) return {0, 0, 1};  // a continuation byte, or a lead of no character
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k == text.size()) return {0, 0, k, true};
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {0, 0, k};  // cut short: the next byte starts anew
    c = (c << 6) | (next & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0, length};
  return {c, length};
}

// Appends c, a Unicode scalar value, to out in UTF-8.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  const int continuations = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  constexpr unsigned char LEADS[] = {0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(LEADS[continuations] | (c >> (6 * continuations)));
  for (int k = continuations - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
}

}  // namespace chaser
