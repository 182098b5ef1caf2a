// The key texts of the PC for the keys a terminal sends as sequences: an
// extended key is the character 0 followed by the key's PC scan code; the
// numeric keypad in application mode gives its characters.
#pragma once

#include <string>
#include <string_view>

namespace chaser {

// The key of ESC [ <parameters> <final>, parameters as they came: the
// cursor keys, Home, End, F1 to F4 and Shift+Tab by their final byte (with
// a modifier, as in ESC [ 1 ; 5 A, or none), and the vt220 keys ESC [ <n> ~.
// Empty text for any other.
std::string csi_key(std::string_view parameters, char final);

// The key of ESC O <final>: the cursor keys, F1 to F4, and the numeric
// keypad's characters (ESC O k is "+", ESC O m "-"). Empty text for any
// other.
std::string ss3_key(char final);

// The key of ESC [ [ <final>: the Linux console's F1 to F5 (A to E). Empty
// text for any other.
std::string linux_console_key(char final);

}  // namespace chaser
