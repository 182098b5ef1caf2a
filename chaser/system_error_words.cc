/*
 * Detects a translation by comparing the current locale's words with the C locale's, and builds a
 * French text when they match.
 */
#include "chaser/system_error_words.h"

#include <locale.h>

#include <cstring>

#include "device/terminal/charset.h"

namespace chaser {

std::string system_error_words(int error) {
  const std::string words = std::strerror(error);
  bool translated = false;
  // If no C locale can be made, the numbered form is used.
  if (const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr)) {
    translated = words != strerror_l(error, c_locale);
    freelocale(c_locale);
  }
  if (translated) return words;
  std::string why = "erreur système nº\u00A0" + std::to_string(error);
  if (const char* name = strerrorname_np(error)) why += std::string(" (") + name + ")";
  return in_locale_charset(why);
}

}  // namespace chaser
