// What the stand-in port logged: one line per call, "write <monotonic ns>
// <byte>" for a byte written to the data lines, the call's name for the
// others ("open", "claim", "release", "close").
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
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

}  // namespace chaser::testing
