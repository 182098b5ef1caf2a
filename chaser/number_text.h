// The text of a number as the screen shows it.
#pragma once

#include <string>

namespace chaser {

// A single-precision value as the screen shows it: a sign position ("-" for
// a negative value, a blank otherwise), the magnitude rounded to seven
// significant digits (a half away from zero) with trailing zeros dropped,
// then one blank. Whole numbers below ten million are plain digits (" 5000 ",
// "-100 ", " 0 "); from ten million on, the first digit, a point and the
// further digits if any, then "E+" and a two-digit exponent (" 1E+07 ",
// " 1.00001E+07 "). Fractions, which the chaser never shows, get a point.
std::string number_text(float value);

}  // namespace chaser
