// The character set the program writes in: the one of the user's locale.
//
// The screen, --help and the messages on standard error go out in it. A
// character the set lacks is shown by a stand-in that it has (■ by #, · by .,
// an accented letter by its plain letter); so is one that a single-byte set
// puts on a byte from 0x80 to 0x9F, which terminals take for a control. The C and POSIX locales, whose
// set is plain ASCII, write UTF-8: such sessions run on UTF-8 terminals far
// more often than on ASCII ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "device/utf8.h"

namespace chaser {

// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG); where its
// character set is plain ASCII or the locale is not installed, takes C.UTF-8
// for the characters. Called once, before anything is read or written in
// the locale's set: a set-user-ID copy gives its rights up before, so that
// nothing of the user's is read with root's rights.
void use_locale_charset();

// The character of the set in use that starts at byte at of text, which
// must hold one byte there at least, as next_utf8 (utf8.h) gives it: in a
// UTF-8 set read by next_utf8 itself, so by the program's one rule; in
// another set as the C library reads it, c then the character's Unicode
// value.
utf8_character next_locale_character(std::string_view text, std::size_t at);

// What stands for c where the character set lacks it: a short ASCII text,
// "?" for a character with no stand-in of its own.
std::string_view stand_in(char32_t c);

// Whether the character set in use has c.
bool charset_has(char32_t c);

// c, or the first character of its stand-in when the set lacks it: what a
// screen cell shows for c.
char32_t shown_in_charset(char32_t c);

// The bytes, in the character set in use, of what a screen cell shows for
// c (shown_in_charset).
std::string cell_bytes(char32_t c);

// UTF-8 text converted to the character set in use, each character it
// lacks replaced by its stand-in. Invalid UTF-8 is passed on as it is.
std::string in_locale_charset(std::string_view utf8);

}  // namespace chaser
