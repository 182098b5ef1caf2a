#include "device/keys/key_decoder.h"

#include <optional>
#include <string_view>

#include "device/cp437.h"
#include "device/keys/pc_keys.h"
#include "device/utf8.h"

namespace chaser {
namespace {

constexpr unsigned char ESC = 0x1B;

decoded_key need_more() { return {}; }

// What the two bytes at the start of a sequence introduce: ESC and a
// letter, or the C1 control in UTF-8.
enum class introducer { none, csi, ss3, string };

constexpr unsigned char C1_LEAD = 0xC2;  // the first byte of U+0080 to U+00BF in UTF-8
constexpr unsigned char C1_CSI = 0x9B;
constexpr unsigned char C1_SS3 = 0x8F;
constexpr unsigned char C1_ST = 0x9C;
constexpr std::string_view STRING_LETTERS = "]PX^_";             // OSC, DCS, SOS, PM, APC after ESC
constexpr std::string_view C1_STRINGS = "\x9d\x90\x98\x9e\x9f";  // the same as C1 controls
constexpr unsigned char BEL = 0x07;

introducer introducer_of(unsigned char first, unsigned char second) {
  if (first == ESC) {
    if (second == '[') return introducer::csi;
    if (second == 'O') return introducer::ss3;
    if (STRING_LETTERS.find(static_cast<char>(second)) != std::string_view::npos) return introducer::string;
  } else if (first == C1_LEAD) {
    if (second == C1_CSI) return introducer::csi;
    if (second == C1_SS3) return introducer::ss3;
    if (C1_STRINGS.find(static_cast<char>(second)) != std::string_view::npos) return introducer::string;
  }
  return introducer::none;
}

bool is_parameter_or_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// Whether a string's end starts at in[i]: 0 when it does not, else the
// number of its bytes (1 for BEL, 2 for ST), or -1 when in[i] may be the
// first byte of an ST whose second is still to come.
int string_end_at(std::span<const unsigned char> in, std::size_t i) {
  const unsigned char byte = in[i];
  if (byte == BEL) return 1;
  if (byte != ESC && byte != C1_LEAD) return 0;
  if (i + 1 == in.size()) return -1;
  if (byte == ESC) return in[i + 1] == '\\' ? 2 : 0;
  return in[i + 1] == C1_ST ? 2 : 0;
}

decoded_key decode_ss3(std::span<const unsigned char> in, bool more_may_come) {
  if (in.size() < 3) return more_may_come ? need_more() : decoded_key{in.size(), {}};
  const unsigned char final = in[2];
  if (final < 0x20 || final > 0x7E) return {2, {}};
  return {3, ss3_key(static_cast<char>(final))};
}

decoded_key decode_csi(std::span<const unsigned char> in, bool more_may_come) {
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (in.size() >= 3 && in[2] == '[') {
    if (in.size() < 4) return more_may_come ? need_more() : decoded_key{3, {}};
    const unsigned char final = in[3];
    return is_final(final) ? decoded_key{4, linux_console_key(static_cast<char>(final))} : decoded_key{3, {}};
  }
  std::size_t i = 2;
  for (;; ++i) {
    if (i >= MAX_SEQUENCE_BYTES) return {i, {}, open_sequence::control};
    // Cut off before its final byte: the rest may still come, after a pause.
    if (i == in.size()) return more_may_come ? need_more() : decoded_key{i, {}, open_sequence::control};
    if (!is_parameter_or_intermediate(in[i])) break;
  }
  const unsigned char final = in[i];
  // A byte that cannot end the sequence cuts it: drop what came before it.
  if (!is_final(final)) return {i, {}};
  if (final == 'M' && i == 2) {  // X10 mouse report: three more bytes
    if (in.size() < 6) return more_may_come ? need_more() : decoded_key{in.size(), {}};
    return {6, {}};
  }
  const std::string_view parameters(reinterpret_cast<const char*>(in.data()) + 2, i - 2);
  return {i + 1, csi_key(parameters, static_cast<char>(final))};
}

decoded_key decode_string(std::span<const unsigned char> in, bool more_may_come) {
  for (std::size_t i = 2;; ++i) {
    if (i >= MAX_SEQUENCE_BYTES) return {i, {}, open_sequence::string};
    if (i == in.size()) return more_may_come ? need_more() : decoded_key{i, {}};
    const int end = string_end_at(in, i);
    if (end > 0) return {i + static_cast<std::size_t>(end), {}};
    if (end < 0) return more_may_come ? need_more() : decoded_key{in.size(), {}};
    if (in[i] == ESC) return {i, {}};  // another sequence starts: the string ends before it
  }
}

// A sequence that in[0] and in[1] introduce, or nothing.
std::optional<decoded_key> decode_sequence(std::span<const unsigned char> in, bool more_may_come) {
  switch (introducer_of(in[0], in[1])) {
    case introducer::csi:
      return decode_csi(in, more_may_come);
    case introducer::ss3:
      return decode_ss3(in, more_may_come);
    case introducer::string:
      return decode_string(in, more_may_come);
    case introducer::none:
      break;
  }
  return std::nullopt;
}

decoded_key decode_escape(std::span<const unsigned char> in, bool more_may_come) {
  if (in.size() == 1) return more_may_come ? need_more() : decoded_key{1, "\x1b"};
  if (auto sequence = decode_sequence(in, more_may_come)) return *sequence;
  const unsigned char next = in[1];
  // Escape followed by a control character, another Escape or non-ASCII:
  // the Escape key on its own, the rest is the next key.
  if (next < 0x20 || next >= 0x80 || next == ESC) return {1, "\x1b"};
  return {2, {}};  // Alt with a key: not a key of this program
}

decoded_key decode_utf8(std::span<const unsigned char> in, bool more_may_come) {
  const utf8_character character = next_utf8(in, 0);
  if (character.cut_off && more_may_come) return need_more();
  if (character.length == 0) return {character.skip, {}};
  const int byte = cp437_from_unicode(character.c);
  if (byte < 0) return {character.length, {}};
  return {character.length, std::string(1, static_cast<char>(byte))};
}

}  // namespace

decoded_key decode_key(std::span<const unsigned char> input, bool more_may_come) {
  const unsigned char first = input[0];
  if (first == ESC) return decode_escape(input, more_may_come);
  if (first == C1_LEAD && input.size() >= 2) {
    if (auto sequence = decode_sequence(input, more_may_come)) return *sequence;
  }
  if (first >= 0x80) return decode_utf8(input, more_may_come);
  return {1, std::string(1, static_cast<char>(first))};
}

std::size_t swallow_rest(open_sequence& open, std::span<const unsigned char> input, bool more_may_come) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (open == open_sequence::control) {
      if (is_parameter_or_intermediate(input[i])) continue;
      open = open_sequence::none;
      return is_final(input[i]) ? i + 1 : i;
    }
    if (open != open_sequence::string) return i;
    const int end = string_end_at(input, i);
    if (end < 0) return more_may_come ? i : input.size();
    if (end > 0 || input[i] == ESC) {
      open = open_sequence::none;
      return i + static_cast<std::size_t>(end);
    }
  }
  return input.size();
}

}  // namespace chaser
