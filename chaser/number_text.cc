#include "chaser/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace chaser {
namespace {

constexpr int SIGNIFICANT_DIGITS = 7;
constexpr int LARGEST_PLAIN_EXPONENT = 6;  // up to 9,999,999 in plain digits
constexpr int SMALLEST_PLAIN_EXPONENT = -7;

// The magnitude as seven significant decimal digits, rounded a half away
// from zero, and the decimal exponent of the first digit.
struct decimal {
  std::string digits;  // SIGNIFICANT_DIGITS digits, the first one non-zero
  int exponent = 0;
};

decimal round_to_significant(double magnitude) {
  // A float widened to double has an exact decimal expansion of at most 39
  // integer and 149 fractional digits: print all of it, then round by hand,
  // since printf rounds ties to even.
  char text[256];
  std::snprintf(text, sizeof text, "%.160f", magnitude);
  const std::string_view expansion(text);
  const std::size_t point = expansion.find('.');
  std::string all(expansion.substr(0, point));
  all.append(expansion.substr(point + 1));

  const std::size_t first = all.find_first_not_of('0');
  decimal out;
  out.exponent = static_cast<int>(point) - 1 - static_cast<int>(first);
  std::string kept = all.substr(first, SIGNIFICANT_DIGITS + 1);
  kept.resize(SIGNIFICANT_DIGITS + 1, '0');
  const bool round_up = kept.back() >= '5';
  kept.pop_back();
  if (round_up) {
    int i = SIGNIFICANT_DIGITS - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) {
      ++kept[i];
    } else {  // 9999999.5 and the like carry into a new digit
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++out.exponent;
    }
  }
  out.digits = kept;
  return out;
}

std::string two_digit_exponent(int exponent) {
  const int magnitude = exponent < 0 ? -exponent : exponent;
  std::string out = exponent < 0 ? "E-" : "E+";
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

std::string magnitude_text(double magnitude) {
  decimal d = round_to_significant(magnitude);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  const int length = static_cast<int>(d.digits.size());

  if (d.exponent > LARGEST_PLAIN_EXPONENT || d.exponent < SMALLEST_PLAIN_EXPONENT) {
    std::string out(1, d.digits[0]);
    if (length > 1) out += "." + d.digits.substr(1);
    return out + two_digit_exponent(d.exponent);
  }
  if (d.exponent >= length - 1) {  // a whole number
    return d.digits + std::string(d.exponent - (length - 1), '0');
  }
  if (d.exponent >= 0) {
    return d.digits.substr(0, d.exponent + 1) + "." + d.digits.substr(d.exponent + 1);
  }
  return "0." + std::string(-d.exponent - 1, '0') + d.digits;
}

}  // namespace

std::string number_text(float value) {
  if (std::isnan(value)) return " NaN ";
  if (std::isinf(value)) return value < 0 ? "-Inf " : " Inf ";
  const char sign = value < 0 ? '-' : ' ';
  const double magnitude = std::fabs(static_cast<double>(value));
  // The values the chaser shows, whole and below ten million, are their own
  // seven significant digits: no rounding to do, and this runs twice a
  // step, so the text is made in place, in one string.
  if (magnitude < 1e7 && magnitude == std::floor(magnitude)) {
    char text[1 + SIGNIFICANT_DIGITS + 1];
    text[0] = sign;
    char* const end = std::to_chars(text + 1, text + 1 + SIGNIFICANT_DIGITS, static_cast<long>(magnitude)).ptr;
    *end = ' ';
    return std::string(text, end + 1);
  }
  return sign + magnitude_text(magnitude) + ' ';
}

}  // namespace chaser
