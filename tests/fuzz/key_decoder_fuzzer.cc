// libFuzzer target: the key decoder over any bytes, as a terminal might send
// them. It must never read past its input, never stall, and decide each key
// from that key's bytes alone.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const unsigned char> rest(data, size);
  while (!rest.empty()) {
    const chaser::decoded_key waiting = chaser::decode_key(rest, true);
    const chaser::decoded_key key = chaser::decode_key(rest, false);
    require(key.consumed >= 1 && key.consumed <= rest.size());
    require(is_key_text(key.text));
    if (waiting.consumed == 0) {
      // Half a key at the end: taken as it stands, it is all that is left.
      require(key.consumed == rest.size());
    } else {
      // A whole key does not depend on whether more may come...
      require(waiting.consumed == key.consumed && waiting.text == key.text);
    }
    // ... nor on what follows it.
    const chaser::decoded_key alone = chaser::decode_key(rest.first(key.consumed), false);
    require(alone.consumed == key.consumed && alone.text == key.text);
    rest = rest.subspan(key.consumed);
  }
  return 0;
}
