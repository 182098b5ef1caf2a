/*
 * Looks up the key text for a terminal sequence that the decoder has already cut out, one entry
 * point per sequence form. The CSI and SS3 forms share the table of final bytes, so a cursor key
 * gives the same text in either; the numbered keys have a table of their own. Nothing is kept
 * between calls, and a sequence found in no table gives empty text.
 */
#include "device/keys/pc_keys.h"

#include <array>

namespace chaser {
namespace {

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

// The braces build a two-character string; made from a C string, it would end at the leading zero
// and be empty.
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
// Paired by position with KEYPAD_FINALS, so both must change together: 'M' at index 6 gives the
// carriage return.
constexpr std::string_view KEYPAD_CHARACTERS = "+,-*/.\r0123456789=";

std::string cursor_key(char final) {
  for (const auto& key : CURSOR_KEYS) {
    if (key.final == final) return extended(key.scan);
  }
  return {};
}

}  // namespace

std::string csi_key(std::string_view parameters, char final) {
  int number = 0;
  bool has_number = false;
  std::size_t i = 0;
  for (; i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9'; ++i) {
    // Stops growing past 999, so a long run of digits cannot overflow: 12345 stays at 1234, which
    // matches no key.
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
  // A cursor key takes no number or 1: "1;5" with 'A' is Up, "5" with 'A' is nothing.
  if (has_number && number != 1) return {};
  return cursor_key(final);
}

std::string ss3_key(char final) {
  const std::size_t keypad = KEYPAD_FINALS.find(final);
  if (keypad != std::string_view::npos) return std::string(1, KEYPAD_CHARACTERS[keypad]);
  return cursor_key(final);
}

std::string linux_console_key(char final) {
  // Relies on F1 to F5 having consecutive scan codes: 'C' gives 0x3B + 2 = 0x3D, F3.
  if (final >= 'A' && final <= 'E') return extended(static_cast<unsigned char>(SCAN_F1 + (final - 'A')));
  return {};
}

}  // namespace chaser
