#include "device/terminal/charset.h"

#include <langinfo.h>

#include <array>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "device/utf8.h"

namespace chaser {
namespace {

struct stand_in_entry {
  char32_t c;
  std::string_view text;
};

// The letters with a diacritic of code page 437 and of the French texts,
// the signs of the screen and the punctuation of the messages (the º of
// « nº »).
constexpr std::array<stand_in_entry, 49> STAND_INS = {{
    {U'■', "#"},      {U'·', "."}, {U'’', "'"},  {U'‘', "'"}, {U'«', "\""}, {U'»', "\""}, {U'…', "..."},
    {U'\u00A0', " "}, {U'à', "a"}, {U'á', "a"},  {U'â', "a"}, {U'ä', "a"},  {U'å', "a"},  {U'æ', "ae"},
    {U'ç', "c"},      {U'è', "e"}, {U'é', "e"},  {U'ê', "e"}, {U'ë', "e"},  {U'ì', "i"},  {U'í', "i"},
    {U'î', "i"},      {U'ï', "i"}, {U'ñ', "n"},  {U'ò', "o"}, {U'ó', "o"},  {U'ô', "o"},  {U'ö', "o"},
    {U'ù', "u"},      {U'ú', "u"}, {U'û', "u"},  {U'ü', "u"}, {U'ÿ', "y"},  {U'ß', "ss"}, {U'À', "A"},
    {U'Ä', "A"},      {U'Å', "A"}, {U'Æ', "AE"}, {U'Ç', "C"}, {U'È', "E"},  {U'É', "E"},  {U'Ê', "E"},
    {U'Ñ', "N"},      {U'Ô', "O"}, {U'Ö', "O"},  {U'Ü', "U"}, {U'Œ', "OE"}, {U'œ', "oe"}, {U'º', "o"},
}};

bool ascii_charset() {
  const char* codeset = nl_langinfo(CODESET);
  return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0;
}

// The bytes of c in the character set in use; empty when it lacks c. In a
// single-byte set, the bytes 0x80 to 0x9F are C1 controls to a terminal
// (KOI8-R puts ■ at 0x94): a character that lands there is taken as lacking.
std::string encoded(char32_t c) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
  if (length == static_cast<std::size_t>(-1)) return {};
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (length == 1 && MB_CUR_MAX == 1 && first >= 0x80 && first <= 0x9F) return {};
  return std::string(bytes, length);
}

}  // namespace

void use_locale_charset() {
  if (std::setlocale(LC_ALL, "") == nullptr || ascii_charset()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

utf8_character next_locale_character(std::string_view text, std::size_t at) {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return next_utf8(text, at);
  std::mbstate_t state{};
  wchar_t c = 0;
  const std::size_t length = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
  if (length == static_cast<std::size_t>(-2)) return {0, 0, text.size() - at, true};
  if (length == static_cast<std::size_t>(-1)) return {0, 0, 1};
  if (length == 0) return {0, 1};  // a zero byte
  return {static_cast<char32_t>(c), length};
}

std::string_view stand_in(char32_t c) {
  for (const auto& entry : STAND_INS) {
    if (entry.c == c) return entry.text;
  }
  return "?";
}

bool charset_has(char32_t c) { return c == 0 || !encoded(c).empty(); }

char32_t shown_in_charset(char32_t c) {
  return charset_has(c) ? c : static_cast<char32_t>(static_cast<unsigned char>(stand_in(c)[0]));
}

std::string cell_bytes(char32_t c) { return encoded(shown_in_charset(c)); }

std::string in_locale_charset(std::string_view utf8) {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return std::string(utf8);
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const utf8_character character = next_utf8(utf8, i);
    if (character.length == 0) {
      out += utf8[i++];
      continue;
    }
    const std::string bytes = encoded(character.c);
    out += bytes.empty() && character.c != 0 ? std::string(stand_in(character.c)) : bytes;
    i += character.length;
  }
  return out;
}

}  // namespace chaser
