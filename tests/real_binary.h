// The fixture of the tests of the real binary: the binary in a tmux pane,
// the kernel's ports replaced by the stand-in (tests/standin/) that logs
// what is done to them, and the screen it shows while it runs.
//
// Built with CHASER_BINARY_SANITIZED, the same tests run a build of the
// binary under AddressSanitizer and UndefinedBehaviorSanitizer, and each
// fails on any report of theirs. A fixture that overrides TearDown calls
// real_binary::TearDown.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "port_log.h"
#include "sanitizer_reports.h"
#include "scratch_path.h"
#include "tmux_session.h"

namespace chaser::testing {

inline const std::vector<std::string> RUNNING_SCREEN = {
    "Contrôle du port Parallèle : Module BRIMALOUTE",
    "",
    "Envoie des donnés en cours. . .",
    "",
    "Valeur décimale envoyée : 1",
    "",
    "Vitesse : 5000",
    "",
    "Taper Q pour qitter et - ou + pour faire varier la vitesse",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Si vous avez des questions des trucs à me dire enoyez moi un email à :",
    "",
    "chaser@example.org  (mom prénom c'est Dorvenlac)",
    "",
    "",
    "",
};

// A case of a table of tests that start the program in a way of its own:
// the case's name, as the test shows it, and the command that starts it.
struct named_command {
  const char* name;
  std::vector<std::string> command;
};
inline void PrintTo(const named_command& c, std::ostream* out) { *out << c.name; }

// A scratch file under TMPDIR, where the check of leftovers looks;
// removed at the end of the test.
class temp_file {
 public:
  temp_file() {
    std::string name = scratch_template("chaser-file-");
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~temp_file() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A library's path as LD_PRELOAD can take it. The dynamic loader splits
// LD_PRELOAD at spaces and colons: a library whose path holds one (a build
// folder under "a b/") is reached through a link of its own in a scratch
// folder under TMPDIR, made at the first such library and removed with the
// object; any other path is itself.
class preloadable_paths final {
 public:
  preloadable_paths() = default;
  ~preloadable_paths() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  preloadable_paths(const preloadable_paths&) = delete;
  preloadable_paths& operator=(const preloadable_paths&) = delete;

  std::string of(const std::string& library) {
    if (library.find_first_of(" :") == std::string::npos) return library;
    if (folder_.empty()) {
      std::string name = scratch_template("chaser-preload-");
      if (mkdtemp(name.data()) == nullptr) return library;
      folder_ = name;
    }
    const std::string link = folder_ + "/" + std::to_string(links_++) + ".so";
    return symlink(library.c_str(), link.c_str()) == 0 ? link : library;
  }

 private:
  std::string folder_;
  int links_ = 0;
};

// The stand-in's setting for a free port at 0x378 that the program may
// claim: the ordinary case of the tests.
inline const std::string A_FREE_PORT = "PORT_STANDIN_PORTS=parport0@0x378";

#ifdef CHASER_BINARY_SANITIZED
inline constexpr bool SANITIZED_BINARY = true;
#else
inline constexpr bool SANITIZED_BINARY = false;
#endif

// How long a program told to end is given to be gone: a second, as it
// promises. A build under the sanitizers checks its memory for leaks as it
// ends, which with every processor busy may take seconds of its own: it is
// given a generous bound, which tells an end from a hang.
inline constexpr std::chrono::milliseconds ENDS_WITHIN{SANITIZED_BINARY ? 15'000 : 1'000};

// Whether tmux is on the PATH, where the tests start it.
inline bool tmux_found() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  for (;;) {
    const auto colon = rest.find(':');
    const std::string directory(rest.substr(0, colon));
    if (!directory.empty() && access((directory + "/tmux").c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// Sends signal number to pid, which must be a process of pane's: never
// pid 0 or a group, which would reach the test's own caller (ctest, make),
// nor a process the test did not start.
inline ::testing::AssertionResult signal_process(const tmux_session& pane, pid_t pid, int number) {
  if (!pane.started(pid)) {
    return ::testing::AssertionFailure() << "not signalled: " << pid << " is no running process of the pane's";
  }
  if (kill(pid, number) != 0) return ::testing::AssertionFailure() << "kill(" << pid << "): " << std::strerror(errno);
  return ::testing::AssertionSuccess();
}

class real_binary : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_found()) GTEST_SKIP() << "tmux not found";
  }
  std::vector<std::string> environment(std::vector<std::string> settings) const {
    settings.push_back("LD_PRELOAD=" + preload_.of(STANDIN_LIBRARY));
    settings.push_back("PORT_STANDIN_LOG=" + log_.path());
    if (SANITIZED_BINARY) {
      for (auto& setting : reports_.settings()) settings.push_back(std::move(setting));
    }
    return settings;
  }
  // A program that a test leaves running ends when its pane goes at the end
  // of the test, and may report as it ends: the check waits for every
  // program that holds the port's log to end.
  void TearDown() override {
    if (!SANITIZED_BINARY) return;
    EXPECT_TRUE(tmux_session::wait_until([&] { return !file_held_open(log_.path()); }, std::chrono::seconds(5)))
        << "the program did not end";
    const std::string reports = reports_.texts();
    EXPECT_TRUE(reports.empty()) << reports;
  }
  std::unique_ptr<tmux_session> start(std::vector<std::string> settings,
                                      std::vector<std::string> command = {CHASER_BINARY}) {
    return std::make_unique<tmux_session>(command, environment(settings));
  }
  // The program on a free port, once it has the port: it takes it once it
  // has watched the port's node for a while.
  std::unique_ptr<tmux_session> start_on_a_free_port(std::vector<std::string> settings = {}) {
    settings.push_back(A_FREE_PORT);
    auto pane = start(settings);
    EXPECT_TRUE(port_taken(log_.path())) << "the program did not take the port";
    return pane;
  }
  // Whether the pane comes to show exactly these rows, within a few seconds:
  // the screen of a first step comes back at every cycle.
  static bool shows_screen(tmux_session& pane, const std::vector<std::string>& rows) {
    return tmux_session::wait_until([&] { return pane.screen() == rows; });
  }
  static bool shows_row(tmux_session& pane, int row, const std::string& text) {
    return tmux_session::wait_until([&] {
      const auto rows = pane.screen();
      return static_cast<int>(rows.size()) >= row && rows[row - 1] == text;
    });
  }

  temp_file log_;
  sanitizer_reports reports_;
  mutable preloadable_paths preload_;
};

}  // namespace chaser::testing
