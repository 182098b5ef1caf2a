#include "session.h"

#include <chrono>
#include <cstdio>

namespace chaser::bench {

std::vector<std::string> standin_environment(const std::string& log) {
  std::vector<std::string> settings = {"LD_PRELOAD=" STANDIN_LIBRARY, "PORT_STANDIN_PORTS=parport0@0x378"};
  if (!log.empty()) settings.push_back("PORT_STANDIN_LOG=" + log);
  return settings;
}

bool wait_for_speed(testing::tmux_session& pane, const std::string& speed) {
  // The whole row must match, so speed brings its own leading space, and " 100" is not taken for "
  // 1000".
  if (testing::tmux_session::wait_until([&] { return pane.screen().at(6) == "Vitesse :" + speed; }, std::chrono::seconds(20))) return true;
  std::fprintf(stderr, "chaser_bench: the speed did not reach%s; the screen's row 7: %s\n", speed.c_str(),
               pane.screen().at(6).c_str());
  return false;
}

}  // namespace chaser::bench
