// The character set the program writes in: the one of the user's locale.
//
// The screen, --help and the messages on standard error go out in it. A
// character the set lacks is shown by a stand-in that it has (■ by #, · by .,
// an accented letter by its plain letter); so is one that a single-byte set
// puts on a byte from 0x80 to 0x9F, which terminals take for a control. The C and POSIX locales, whose
// set is plain ASCII, write UTF-8: such sessions run on UTF-8 terminals far
// more often than on ASCII ones.
#pragma once

#include <string>
#include <string_view>

namespace chaser {

// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG); where its
// character set is plain ASCII or the locale is not installed, takes C.UTF-8
// for the characters. Called once, first thing.
void use_locale_charset();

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
