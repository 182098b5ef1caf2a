// The words the program's French messages give for a system error.
#pragma once

#include <string>

namespace chaser {

// What errno value error means, in the locale's character set: the C
// library's words where the locale translates them; else, since the C
// locale's words are English, « erreur système nº N (NAME) », with the
// number and the name that errno(3) lists.
std::string system_error_words(int error);

}  // namespace chaser
