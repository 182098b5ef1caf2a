// The delay timer on the monotonic clock: each wait is the program's one
// wait (event_loop.h), to a deadline; it sleeps, it does not spin.
#pragma once

#include <chrono>
#include <cstdint>

#include "device/delay_timer.h"
#include "device/events/event_loop.h"

namespace chaser {

class monotonic_delay_timer final : public delay_timer {
 public:
  // events is not owned; it outlives the timer.
  monotonic_delay_timer(std::chrono::nanoseconds count_duration, event_loop& events)
      : count_duration_(count_duration), events_(events) {}

  // Waits until counts times the count duration have passed, keys read and
  // signals acted on meanwhile. A wait that follows the previous one
  // closely starts at that one's deadline, so that the work between two
  // waits does not lengthen the light's period. Zero counts do not wait:
  // they look at what came now and then (event_loop::look_between_steps()).
  // Throws ended_from_outside.
  void wait_counts(std::uint64_t counts) override;

 private:
  std::chrono::nanoseconds count_duration_;
  event_loop& events_;
  bool anchored_ = false;
  event_loop::time_point deadline_{};
};

}  // namespace chaser
