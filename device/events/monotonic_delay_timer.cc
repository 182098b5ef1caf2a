#include "device/events/monotonic_delay_timer.h"

#include <limits>

namespace chaser {
namespace {

// Work between two waits that takes longer than this (a stopped program, a
// slow terminal) starts the next wait afresh instead of catching up.
constexpr std::chrono::milliseconds MAX_CARRY{2};

}  // namespace

void monotonic_delay_timer::wait_counts(std::uint64_t counts) {
  if (counts == 0) {
    anchored_ = false;
    events_.look_between_steps();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const bool follows_closely = anchored_ && now >= deadline_ && now - deadline_ < MAX_CARRY;
  const auto start = follows_closely ? deadline_ : now;

  using ns = std::chrono::nanoseconds;
  const auto per_count = static_cast<std::uint64_t>(count_duration_.count());
  const auto room = static_cast<std::uint64_t>(std::numeric_limits<ns::rep>::max() -
                                               std::chrono::duration_cast<ns>(start.time_since_epoch()).count());
  const std::uint64_t length = per_count != 0 && counts > room / per_count ? room : counts * per_count;
  deadline_ = start + ns(static_cast<ns::rep>(length));
  anchored_ = true;
  events_.wait_until(deadline_);
}

}  // namespace chaser
