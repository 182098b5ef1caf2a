// The reports of AddressSanitizer and UndefinedBehaviorSanitizer from the
// programs a test runs: a program started with settings() in its
// environment writes each report to a file in a folder of this object's,
// and stops at the first (halt_on_error).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_path.h"

namespace chaser::testing {

class sanitizer_reports final {
 public:
  sanitizer_reports() {
    std::string name = scratch_template("chaser-reports-");
    if (mkdtemp(name.data()) == nullptr) return;
    folder_ = name;
    std::ofstream{suppressions()};  // none yet: every leak is reported
  }
  ~sanitizer_reports() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  sanitizer_reports(const sanitizer_reports&) = delete;
  sanitizer_reports& operator=(const sanitizer_reports&) = delete;

  // The environment's settings (NAME=value) that send the reports here.
  std::vector<std::string> settings() const {
    return {"ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:log_path=" + folder_ + "/asan",
            "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions(),
            "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=" + folder_ + "/ubsan"};
  }
  // Every report written so far, each after the name of its file; empty
  // when there is none. A folder that could not be made is a report too.
  std::string texts() const {
    if (folder_.empty()) return "no folder for the sanitizers' reports";
    std::string all;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
      if (entry.path() == suppressions()) continue;
      std::ifstream file(entry.path());
      all += "== " + entry.path().filename().string() + "\n" +
             std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return all;
  }

 private:
  std::string suppressions() const { return folder_ + "/suppressions"; }

  std::string folder_;
};

}  // namespace chaser::testing
