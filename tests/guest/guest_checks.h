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

// The limit of a gap, from from to to, for a program that writes every
// few ms through ppdev beside the guest's pacer (PACE_PORT, written every
// 5 ms without ppdev): limit, plus the pacer's own longest gap in that
// span. A host that stops the whole guest for a while stops the pacer as
// long; a freeze of ppdev's lock never stops the pacer.
inline double gap_limit(const std::vector<port_write>& writes, double from, double to, double limit) {
  return limit + longest_gap(writes, PACE_PORT, from, to);
}

}  // namespace chaser::testing
