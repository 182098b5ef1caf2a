// Reading UTF-8, one character at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace chaser {

struct utf8_character {
  char32_t c = 0;
  std::size_t length = 0;  // bytes it takes; 0 when the bytes are no character
};

// The character that starts at byte at of text, which must hold one. Bytes
// that cannot start a character, a character cut short by the end of text
// and a missing continuation byte give length 0.
constexpr utf8_character next_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return {};
  char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, length};
}

}  // namespace chaser
