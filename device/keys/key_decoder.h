// Turns the bytes a terminal sends for keys into key texts.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace chaser {

struct decoded_key {
  std::size_t consumed = 0;  // bytes taken; 0 when the key is not complete yet
  std::string text;          // the key text, empty for an ignored sequence
};

// Decodes the first key of input (which must not be empty).
//
// An ASCII byte, control characters included, is that character; UTF-8 of a
// character that code page 437 has is its code-page-437 byte. The keypad's
// application-mode keys give their characters (ESC O k is "+", ESC O m "-").
// Arrows, Home, End, Page Up, Page Down, Insert, Delete, F1 to F12 and
// Shift+Tab give the character 0 followed by the PC scan code. Any other
// escape sequence, mouse reports included, and any invalid or unknown UTF-8
// is consumed whole and gives empty text. A lone Escape is the character 27.
//
// When input ends inside a key and more_may_come is true, consumed is 0: the
// caller waits for the rest. With more_may_come false, what is there is
// decided as it stands.
decoded_key decode_key(std::span<const unsigned char> input, bool more_may_come);

}  // namespace chaser
