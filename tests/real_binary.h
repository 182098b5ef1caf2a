// The fixture of the tests of the real binary: the binary in a tmux pane,
// the kernel's ports replaced by the stand-in (tests/standin/) that logs
// what is done to them, and the screen it shows while it runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// A file in /tmp, with a short name so that rows that show it fit in 80
// columns; removed at the end of the test.
class temp_file {
 public:
  temp_file() {
    char name[] = "/tmp/ppXXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~temp_file() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The stand-in's setting for a free port at 0x378 that the program may
// claim: the ordinary case of the tests.
inline const std::string A_FREE_PORT = "PORT_STANDIN_PORTS=parport0@0x378";

struct port_log {
  std::vector<int> writes;
  std::vector<std::string> calls;  // every line, writes as "write"
};

inline port_log read_log(const std::string& path) {
  port_log log;
  std::ifstream file(path);
  for (std::string call; file >> call;) {
    if (call == "write") {
      long long ns;
      int value;
      file >> ns >> value;
      log.writes.push_back(value);
    }
    log.calls.push_back(call);
  }
  return log;
}

class real_binary : public ::testing::Test {
 protected:
  std::vector<std::string> environment(std::vector<std::string> settings) const {
    settings.push_back("LD_PRELOAD=" STANDIN_LIBRARY);
    settings.push_back("PORT_STANDIN_LOG=" + log_.path());
    return settings;
  }
  std::unique_ptr<tmux_session> start(std::vector<std::string> settings,
                                      std::vector<std::string> command = {CHASER_BINARY}) {
    return std::make_unique<tmux_session>(command, environment(settings));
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
};

}  // namespace chaser::testing
