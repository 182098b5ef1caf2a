#include "device/keys/key_decoder.h"

#include <array>
#include <string_view>

#include "device/terminal/cp437.h"

namespace chaser {
namespace {

constexpr unsigned char ESC = 0x1B;
// Longer parameter strings are no key of any terminal: they are dropped
// without waiting for their end.
constexpr std::size_t MAX_CSI_PARAMETERS = 32;

// PC scan codes of the extended keys.
enum scan : unsigned char {
  SCAN_BACK_TAB = 0x0F,
  SCAN_F1 = 0x3B,
  SCAN_F2 = 0x3C,
  SCAN_F3 = 0x3D,
  SCAN_F4 = 0x3E,
  SCAN_F5 = 0x3F,
  SCAN_F6 = 0x40,
  SCAN_F7 = 0x41,
  SCAN_F8 = 0x42,
  SCAN_F9 = 0x43,
  SCAN_F10 = 0x44,
  SCAN_HOME = 0x47,
  SCAN_UP = 0x48,
  SCAN_PAGE_UP = 0x49,
  SCAN_LEFT = 0x4B,
  SCAN_RIGHT = 0x4D,
  SCAN_END = 0x4F,
  SCAN_DOWN = 0x50,
  SCAN_PAGE_DOWN = 0x51,
  SCAN_INSERT = 0x52,
  SCAN_DELETE = 0x53,
  SCAN_F11 = 0x85,
  SCAN_F12 = 0x86,
};

std::string extended(unsigned char scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

struct final_key {
  char final;
  unsigned char scan;
};

// ESC [ <final> and ESC O <final>, with or without modifier parameters.
constexpr std::array<final_key, 11> CURSOR_KEYS = {{
    {'A', SCAN_UP},
    {'B', SCAN_DOWN},
    {'C', SCAN_RIGHT},
    {'D', SCAN_LEFT},
    {'H', SCAN_HOME},
    {'F', SCAN_END},
    {'P', SCAN_F1},
    {'Q', SCAN_F2},
    {'R', SCAN_F3},
    {'S', SCAN_F4},
    {'Z', SCAN_BACK_TAB},
}};

struct tilde_key {
  int number;
  unsigned char scan;
};

// ESC [ <number> ~ (vt220 and xterm).
constexpr std::array<tilde_key, 20> TILDE_KEYS = {{
    {1, SCAN_HOME},      {2, SCAN_INSERT}, {3, SCAN_DELETE}, {4, SCAN_END},  {5, SCAN_PAGE_UP},
    {6, SCAN_PAGE_DOWN}, {7, SCAN_HOME},   {8, SCAN_END},    {11, SCAN_F1},  {12, SCAN_F2},
    {13, SCAN_F3},       {14, SCAN_F4},    {15, SCAN_F5},    {17, SCAN_F6},  {18, SCAN_F7},
    {19, SCAN_F8},       {20, SCAN_F9},    {21, SCAN_F10},   {23, SCAN_F11}, {24, SCAN_F12},
}};

// ESC O <final> of the numeric keypad in application mode: its characters.
constexpr std::string_view KEYPAD_FINALS = "klmjonMpqrstuvwxyX";
constexpr std::string_view KEYPAD_CHARACTERS = "+,-*/.\r0123456789=";

std::string cursor_key(char final) {
  for (const auto& key : CURSOR_KEYS) {
    if (key.final == final) return extended(key.scan);
  }
  return {};
}

// The key of ESC [ <parameters> <final>, or empty text.
std::string csi_key(std::string_view parameters, char final) {
  int number = 0;
  bool has_number = false;
  std::size_t i = 0;
  for (; i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9'; ++i) {
    if (number < 1000) number = number * 10 + (parameters[i] - '0');
    has_number = true;
  }
  // What may follow the first number: a modifier, as in ESC [ 1 ; 5 A.
  for (std::size_t k = i; k < parameters.size(); ++k) {
    if (parameters[k] != ';' && (parameters[k] < '0' || parameters[k] > '9')) return {};
  }
  if (final == '~') {
    for (const auto& key : TILDE_KEYS) {
      if (has_number && key.number == number) return extended(key.scan);
    }
    return {};
  }
  if (has_number && number != 1) return {};
  return cursor_key(final);
}

decoded_key need_more() { return {}; }

decoded_key decode_ss3(std::span<const unsigned char> in, bool more_may_come) {
  if (in.size() < 3) return more_may_come ? need_more() : decoded_key{in.size(), {}};
  const unsigned char final = in[2];
  if (final < 0x20 || final > 0x7E) return {2, {}};
  const std::size_t keypad = KEYPAD_FINALS.find(static_cast<char>(final));
  if (keypad != std::string_view::npos) return {3, std::string(1, KEYPAD_CHARACTERS[keypad])};
  return {3, cursor_key(static_cast<char>(final))};
}

decoded_key decode_csi(std::span<const unsigned char> in, bool more_may_come) {
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (in.size() >= 3 && in[2] == '[') {
    if (in.size() < 4) return more_may_come ? need_more() : decoded_key{3, {}};
    const unsigned char final = in[3];
    if (final >= 'A' && final <= 'E') return {4, extended(SCAN_F1 + (final - 'A'))};
    return final >= 0x40 && final <= 0x7E ? decoded_key{4, {}} : decoded_key{3, {}};
  }
  std::size_t i = 2;
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;  // parameters
  while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) ++i;  // intermediates
  if (i - 2 > MAX_CSI_PARAMETERS) return {i, {}};
  if (i == in.size()) return more_may_come ? need_more() : decoded_key{i, {}};
  const unsigned char final = in[i];
  // A byte that cannot end the sequence cuts it: drop what came before it.
  if (final < 0x40 || final > 0x7E) return {i, {}};
  if (final == 'M' && i == 2) {  // X10 mouse report: three more bytes
    if (in.size() < 6) return more_may_come ? need_more() : decoded_key{in.size(), {}};
    return {6, {}};
  }
  const std::string_view parameters(reinterpret_cast<const char*>(in.data()) + 2, i - 2);
  return {i + 1, csi_key(parameters, static_cast<char>(final))};
}

decoded_key decode_escape(std::span<const unsigned char> in, bool more_may_come) {
  if (in.size() == 1) return more_may_come ? need_more() : decoded_key{1, "\x1b"};
  const unsigned char next = in[1];
  if (next == '[') return decode_csi(in, more_may_come);
  if (next == 'O') return decode_ss3(in, more_may_come);
  // Escape followed by a control character, another Escape or non-ASCII:
  // the Escape key on its own, the rest is the next key.
  if (next < 0x20 || next >= 0x80 || next == ESC) return {1, "\x1b"};
  return {2, {}};  // Alt with a key: not a key of this program
}

decoded_key decode_utf8(std::span<const unsigned char> in, bool more_may_come) {
  const unsigned char lead = in[0];
  const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0) return {1, {}};  // a stray continuation byte or an invalid lead
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (k == in.size()) return more_may_come ? need_more() : decoded_key{k, {}};
    if ((in[k] & 0xC0) != 0x80) return {k, {}};  // cut short: the next byte starts anew
    c = (c << 6) | (in[k] & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  const bool invalid = c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
  if (overlong || invalid) return {length, {}};
  const int byte = cp437_from_unicode(c);
  if (byte < 0) return {length, {}};
  return {length, std::string(1, static_cast<char>(byte))};
}

}  // namespace

decoded_key decode_key(std::span<const unsigned char> input, bool more_may_come) {
  const unsigned char first = input[0];
  if (first == ESC) return decode_escape(input, more_may_come);
  if (first >= 0x80) return decode_utf8(input, more_may_come);
  return {1, std::string(1, static_cast<char>(first))};
}

}  // namespace chaser
