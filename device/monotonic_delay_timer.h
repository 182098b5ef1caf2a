// The delay timer on the monotonic clock: it sleeps, it does not spin.
#pragma once

#include <chrono>
#include <cstdint>

#include "device/delay_timer.h"

namespace chaser {

class monotonic_delay_timer final : public delay_timer {
 public:
  explicit monotonic_delay_timer(std::chrono::nanoseconds count_duration) : count_duration_(count_duration) {}

  // Sleeps until counts times the count duration have passed. A wait that
  // follows the previous one closely starts at that one's deadline, so that
  // the work between two waits does not lengthen the light's period.
  // Signals are acted on (outside_events.h) as the wait starts, ends and is
  // cut short; a hang-up of the terminal is looked for every WATCH_INTERVAL
  // of a longer wait.
  void wait_counts(std::uint64_t counts) override;

  static constexpr std::chrono::milliseconds WATCH_INTERVAL{200};

 private:
  std::chrono::nanoseconds count_duration_;
  bool anchored_ = false;
  std::int64_t deadline_ns_ = 0;
};

}  // namespace chaser
