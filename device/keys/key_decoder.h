// Turns the bytes a terminal sends for keys into key texts.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace chaser {

// A control sequence or control string whose end lies beyond the bytes the
// decoder looked at: the bytes that follow it, up to its end, belong to it.
enum class open_sequence : unsigned char {
  none,
  control,  // CSI: parameter and intermediate bytes, up to a final byte
  string,   // OSC, DCS, SOS, PM, APC: any bytes, up to BEL or ST
};

struct decoded_key {
  std::size_t consumed = 0;  // bytes taken; 0 when the key is not complete yet
  std::string text;          // the key text, empty for an ignored sequence
  // Not none when the key is a sequence that goes on past consumed, its end
  // not among the first MAX_SEQUENCE_BYTES, or, for a control sequence, not
  // come yet when it was decided as it stands: the rest is for
  // swallow_rest().
  open_sequence left_open = open_sequence::none;
};

// The decoder looks at this many bytes of a sequence at most (and at the
// second byte of an ST that starts among them): no key of any terminal is
// longer. A longer sequence is left open, so that what holds the bytes of
// a key still coming never holds more than this.
inline constexpr std::size_t MAX_SEQUENCE_BYTES = 64;

// Decodes the first key of input (which must not be empty).
//
// An ASCII byte, control characters included, is that character; UTF-8 of a
// character that code page 437 has is its code-page-437 byte. The keypad's
// application-mode keys give their characters (ESC O k is "+", ESC O m "-").
// Arrows, Home, End, Page Up, Page Down, Insert, Delete, F1 to F12 and
// Shift+Tab give the character 0 followed by the PC scan code. Any other
// escape sequence, mouse reports included, and any invalid or unknown UTF-8
// is consumed whole and gives empty text: a control sequence (ESC [) up to
// its final byte, whatever the number of its parameter and intermediate
// bytes; a control string (ESC ], ESC P, ESC X, ESC ^, ESC _) up to BEL or
// ST (ESC \), an Escape that starts anything else ending it before that
// Escape. The C1 controls come in the form a UTF-8 terminal sends them, as
// two bytes (0xC2 0x9B for ESC [, 0xC2 0x9C for ST, ...); a lone byte 0x9C
// is no ST but a byte of UTF-8. A lone Escape is the character 27.
//
// When input ends inside a key and more_may_come is true, consumed is 0: the
// caller waits for the rest. With more_may_come false, what is there is
// decided as it stands.
decoded_key decode_key(std::span<const unsigned char> input, bool more_may_come);

// Takes from input the bytes that belong to the sequence left open, and
// returns how many. open becomes none once the sequence's end has come: an
// end byte is taken, an Escape that starts another sequence or a byte that
// cannot belong to it is not (it starts the next key). When more_may_come
// and input ends on the first byte of a two-byte end (ESC \, or 0xC2 0x9C),
// that byte is not taken but looked at again with the bytes after it.
std::size_t swallow_rest(open_sequence& open, std::span<const unsigned char> input, bool more_may_come);

}  // namespace chaser
