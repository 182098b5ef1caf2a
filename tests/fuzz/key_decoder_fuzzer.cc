// libFuzzer target: the key decoder over any bytes, as a terminal might send
// them. It must never read past its input, never stall, decide each key
// from that key's bytes alone, and swallow a sequence left open the same
// whatever the reads its bytes come in.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "device/keys/key_decoder.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// Empty, one code-page-437 byte, or 0 and a scan code.
bool is_key_text(const std::string& text) {
  return text.size() <= 1 || (text.size() == 2 && text[0] == '\0' && text[1] != '\0');
}

// Swallows the rest of a sequence left open from input, as one read, and as
// two reads split in the middle; returns how many bytes it took.
std::size_t swallow(chaser::open_sequence open, std::span<const unsigned char> input) {
  chaser::open_sequence whole = open;
  const std::size_t taken = chaser::swallow_rest(whole, input, false);
  require(taken <= input.size());
  if (whole != chaser::open_sequence::none) require(taken == input.size());

  chaser::open_sequence in_two = open;
  const std::size_t first = chaser::swallow_rest(in_two, input.first(input.size() / 2), true);
  std::size_t second = 0;
  if (in_two != chaser::open_sequence::none) {
    // Held back at most the first byte of an end.
    require(first + 1 >= input.size() / 2);
    second = chaser::swallow_rest(in_two, input.subspan(first), false);
  }
  require(first + second == taken && in_two == whole);
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const unsigned char> rest(data, size);
  while (!rest.empty()) {
    const chaser::decoded_key waiting = chaser::decode_key(rest, true);
    const chaser::decoded_key key = chaser::decode_key(rest, false);
    require(key.consumed >= 1 && key.consumed <= rest.size());
    require(is_key_text(key.text));
    // No more than the decoder looks at, but for the second byte of an end.
    require(key.consumed <= chaser::MAX_SEQUENCE_BYTES + 1);
    if (waiting.consumed == 0) {
      // Half a key at the end: taken as it stands, it is all that is left.
      require(key.consumed == rest.size());
      require(rest.size() <= chaser::MAX_SEQUENCE_BYTES);
    } else {
      // A whole key does not depend on whether more may come...
      require(waiting.consumed == key.consumed && waiting.text == key.text && waiting.left_open == key.left_open);
    }
    // ... nor on what follows it.
    const chaser::decoded_key alone = chaser::decode_key(rest.first(key.consumed), false);
    require(alone.consumed == key.consumed && alone.text == key.text);
    rest = rest.subspan(key.consumed);
    if (key.left_open != chaser::open_sequence::none) rest = rest.subspan(swallow(key.left_open, rest));
  }
  return 0;
}
