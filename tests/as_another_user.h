// What the tests need to run the real binary as another user (nobody), who
// may not open the test's pseudo-terminal again: the command's start, and
// copies of the program and of what it preloads in a folder of the test's
// that any user may pass through, since the build's own may be out of that
// user's reach (a clone in a home of mode 0700).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "scratch_path.h"

namespace chaser::testing {

// The user the program runs as: nobody's ids, which own no file of the
// test. The program's command follows.
inline const std::vector<std::string> AS_ANOTHER_USER = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                         "--clear-groups", "--"};

// Copies of the files named, each under its own name, in a scratch folder
// under TMPDIR that others may pass through but not list (0711), each
// copy readable and runnable by all; removed with the object. TMPDIR and
// the folders above it must let others pass: where one does not, problem()
// says which.
class copies_for_everyone final {
 public:
  explicit copies_for_everyone(const std::vector<std::string>& files) {
    std::string name = scratch_template("chaser-shared-");
    if (mkdtemp(name.data()) == nullptr) {
      problem_ = "no scratch folder " + name;
      return;
    }
    folder_ = name;
    chmod(folder_.c_str(), 0711);
    for (std::filesystem::path above = folder_; above.has_relative_path(); above = above.parent_path()) {
      struct stat status {};
      if (stat(above.parent_path().c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0) {
        problem_ = "others may not pass through " + above.parent_path().string() + ", above TMPDIR's copies";
      }
    }
    for (const std::string& file : files) {
      const std::string copy = of(file);
      std::error_code error;
      std::filesystem::copy_file(file, copy, error);
      if (error || chmod(copy.c_str(), 0755) != 0) problem_ = "cannot copy " + file + " to " + copy;
    }
  }
  ~copies_for_everyone() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  copies_for_everyone(const copies_for_everyone&) = delete;
  copies_for_everyone& operator=(const copies_for_everyone&) = delete;

  // The copy of file.
  std::string of(const std::string& file) const {
    return folder_ + "/" + std::filesystem::path(file).filename().string();
  }
  // Empty when every copy is in place and within others' reach.
  const std::string& problem() const { return problem_; }

 private:
  std::string folder_;
  std::string problem_;
};

// settings, a real binary's environment, for the other user: LD_PRELOAD
// names the copies of preloads, and the files the program writes (the
// port's log, port_log, and the sanitizers' reports) are open to that user.
inline std::vector<std::string> for_another_user(std::vector<std::string> settings, const copies_for_everyone& copies,
                                                 const std::vector<std::string>& preloads,
                                                 const std::string& port_log) {
  for (std::string& setting : settings) {
    if (setting.starts_with("LD_PRELOAD=")) {
      setting = "LD_PRELOAD=";
      for (const std::string& library : preloads) {
        if (&library != &preloads.front()) setting += " ";
        setting += copies.of(library);
      }
    }
    const auto path = setting.find("log_path=");
    if (path != std::string::npos) {
      const std::string file = setting.substr(path + 9, setting.find(':', path) - path - 9);
      chmod(file.substr(0, file.rfind('/')).c_str(), 0777);
    }
  }
  chmod(port_log.c_str(), 0666);
  return settings;
}

}  // namespace chaser::testing
