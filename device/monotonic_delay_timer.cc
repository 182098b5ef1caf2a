#include "device/monotonic_delay_timer.h"

#include <time.h>

#include <limits>

#include "device/outside_events.h"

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

  // Sleeps in slices: a terminal that hangs up while its hang-up signal is
  // ignored sends nothing that would wake the wait, so the terminal is
  // asked between two slices. A wait of one slice leaves that to the
  // keyboard's next query, which fails the same way, and spares a step two
  // system calls.
  const std::int64_t interval = std::chrono::nanoseconds(WATCH_INTERVAL).count();
  for (bool first_slice = true;; first_slice = false) {
    const std::int64_t slice_start = monotonic_now_ns();
    const bool over = slice_start >= deadline_ns_;
    act_on_outside_events(!first_slice && !over);
    if (over) return;
    const std::int64_t slice_end = deadline_ns_ - slice_start > interval ? slice_start + interval : deadline_ns_;
    const timespec until{static_cast<time_t>(slice_end / NS_PER_S), static_cast<long>(slice_end % NS_PER_S)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);  // a signal cuts it short
  }
}

}  // namespace chaser
