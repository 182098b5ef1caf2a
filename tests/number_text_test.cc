/*
 * Pins the exact text made of a float: a blank or a minus, at most seven significant digits, then
 * a closing blank, with an exponent for values too large or too small.
 */
#include "chaser/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace chaser {
namespace {

TEST(number_text, writes_the_sign_position_seven_significant_digits_and_a_blank) {
  struct number_case {
    float value;
    const char* text;
  };
  // 9999999 is still written out, while 10000000, one digit longer, takes an exponent. Negative
  // zero gets the blank of a positive number, so the sign bit alone must not decide the sign.
  const number_case cases[] = {
      {1, " 1 "},
      {128, " 128 "},
      {5000, " 5000 "},
      {0, " 0 "},
      {-0.0f, " 0 "},
      {-100, "-100 "},
      {9999999, " 9999999 "},
      {-9999999, "-9999999 "},
      {10000000, " 1E+07 "},
      {10000100, " 1.00001E+07 "},
      {-10000100, "-1.00001E+07 "},
      {16777216, " 1.677722E+07 "},  // rounded up at the eighth digit
      {10000005, " 1.000001E+07 "},  // a half rounds away from zero
      {123456792, " 1.234568E+08 "},
      {1e20f, " 1E+20 "},
      {FLT_MAX, " 3.402823E+38 "},
      {2147483648.0f, " 2.147484E+09 "},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(number_text, writes_fractions_with_a_point_though_the_chaser_has_none) {
  EXPECT_EQ(number_text(0.5f), " 0.5 ");
  EXPECT_EQ(number_text(-2.25f), "-2.25 ");
  EXPECT_EQ(number_text(1e-10f), " 1E-10 ");
}

}  // namespace
}  // namespace chaser
