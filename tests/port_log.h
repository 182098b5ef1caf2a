// What the stand-in port logged: one line per call, "write <monotonic ns>
// <byte>" for a byte written to the data lines, the call's name for the
// others ("open", "claim", "release", "close").
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace chaser::testing {

struct port_log {
  std::vector<int> writes;            // the bytes written, in order
  std::vector<std::int64_t> times;    // when each was written, in monotonic ns
  std::vector<std::string> calls;     // every line, writes as "write"
};

inline port_log read_log(const std::string& path) {
  port_log log;
  std::ifstream file(path);
  for (std::string call; file >> call;) {
    if (call == "write") {
      std::int64_t ns = 0;
      int value = 0;
      file >> ns >> value;
      log.writes.push_back(value);
      log.times.push_back(ns);
    }
    log.calls.push_back(call);
  }
  return log;
}

// Whether the log at path comes to show the port claimed, within ten
// seconds.
inline bool port_taken(const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto calls = read_log(path).calls;
    if (std::find(calls.begin(), calls.end(), "claim") != calls.end()) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace chaser::testing
