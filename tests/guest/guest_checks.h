// What the guest tests share: their fixture, the labels of rows 12 and 14,
// and the looks at a guest's screen and trace.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "qemu_guest.h"

namespace chaser::testing {

// The labels of rows 12 and 14, a non-breaking space before their colons.
inline const std::string WHY = "Port parallèle 0x378 inaccessible\u00a0: ";
inline const std::string SIMULATED = "Chenillard simulé (D0 à D7)\u00a0: ";
inline const std::string BUSY = "occupé par un autre programme";
inline const std::string PPDEV_USER = "utilisé par un autre programme via ppdev";
inline const std::string PRINTER = "pilote d'imprimante chargé (sudo rmmod lp)";

inline constexpr unsigned OUR_PORT = 0x378;
inline constexpr unsigned OTHER_PORT = 0x278;

class guest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = guest_unavailable()) GTEST_SKIP() << *reason;
  }
};

// Now on the host's clock, as the trace's time stamps.
inline double host_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One line high: 1, 2, 4, ..., 128.
inline bool is_light(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

inline bool shows_row(tmux_session& pane, int row, const std::string& text) {
  return tmux_session::wait_until([&] {
    const auto rows = pane.screen();
    return static_cast<int>(rows.size()) >= row && rows[row - 1] == text;
  });
}

// The writes of writes to the port at base.
inline std::vector<port_write> writes_to(const std::vector<port_write>& writes, unsigned base) {
  std::vector<port_write> of_the_port;
  for (const auto& w : writes) {
    if (w.port == base) of_the_port.push_back(w);
  }
  return of_the_port;
}

inline std::vector<port_write> writes_to(const qemu_guest& guest, unsigned base) {
  return writes_to(guest.writes_since_start(), base);
}

// The longest time without a write to the data register of the port at
// base, from from to to (seconds on the host's clock, as the trace's):
// from the start of the span to the first write, between two writes, and
// from the last write to its end.
inline double longest_gap(const std::vector<port_write>& writes, unsigned base, double from, double to) {
  double longest = 0, last = from;
  for (const auto& w : writes) {
    if (w.port != base || w.offset != 0 || w.host_time < from || w.host_time > to) continue;
    longest = std::max(longest, w.host_time - last);
    last = w.host_time;
  }
  return std::max(longest, to - last);
}

// The guest's pacer writes PACE_PORT every PACE_INTERVAL, by direct I/O,
// whenever the guest runs: a host that stops or slows the whole guest
// stops or slows the pacer as much, and a freeze of ppdev's lock never
// stops it.
inline constexpr double PACE_INTERVAL = 0.005;

// The longest gap of the port at base, from from to to, as the guest lived
// it: the pacer's writes within the gap, each PACE_INTERVAL. A gap the
// host made (the guest stopped or slowed) holds few of them; one the guest
// made, its program waiting while the guest ran on, holds one every 5 ms.
inline double longest_paced_gap(const std::vector<port_write>& writes, unsigned base, double from, double to) {
  std::size_t longest = 0, paced = 0;
  for (const auto& w : writes) {
    if (w.offset != 0 || w.host_time < from || w.host_time > to) continue;
    if (w.port == PACE_PORT) {
      longest = std::max(longest, ++paced);
    } else if (w.port == base) {
      paced = 0;
    }
  }
  return static_cast<double>(longest) * PACE_INTERVAL;
}

}  // namespace chaser::testing
