#include "device/monotonic_delay_timer.h"

#include <time.h>

#include <cerrno>
#include <limits>

namespace chaser {
namespace {

constexpr std::int64_t NS_PER_S = 1'000'000'000;
// Work between two waits that takes longer than this (a stopped program, a
// slow terminal) starts the next wait afresh instead of catching up.
constexpr std::int64_t MAX_CARRY_NS = 2'000'000;

std::int64_t monotonic_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

}  // namespace

void monotonic_delay_timer::wait_counts(std::uint64_t counts) {
  if (counts == 0) {
    anchored_ = false;
    return;
  }
  const std::int64_t now = monotonic_now_ns();
  const bool follows_closely = anchored_ && now >= deadline_ns_ && now - deadline_ns_ < MAX_CARRY_NS;
  const std::int64_t start = follows_closely ? deadline_ns_ : now;

  const auto per_count = static_cast<std::uint64_t>(count_duration_.count());
  const std::uint64_t room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - start);
  const std::uint64_t length = per_count != 0 && counts > room / per_count ? room : counts * per_count;
  deadline_ns_ = start + static_cast<std::int64_t>(length);
  anchored_ = true;

  const timespec deadline{static_cast<time_t>(deadline_ns_ / NS_PER_S), static_cast<long>(deadline_ns_ % NS_PER_S)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace chaser
