/*
 * Measures how late timed waits wake under two timer slacks, with 400 waits and two table rows for
 * each. The slack belongs to the calling thread, so setting it, waiting and putting it back must
 * all happen on one thread.
 */
#include "timer_slack.h"

#include <sys/epoll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "figures.h"
#include "steps.h"

namespace chaser::bench {
namespace {

constexpr int WAITS = 400;
constexpr std::int64_t STEP_NS = 5'000'000;  // a step at 100 counts

// The lateness of each of WAITS waits to deadlines a step apart, in us,
// sorted.
std::vector<double> lateness_us(int epoll) {
  std::vector<double> late;
  std::int64_t deadline = now_ns();
  for (int i = 0; i < WAITS; ++i) {
    // Counted from the last deadline and not from the wake-up, so one late wake does not push back
    // the deadlines after it.
    deadline += STEP_NS;
    // A deadline already past gives a zero timeout, which returns at once.
    const std::int64_t left = std::max<std::int64_t>(deadline - now_ns(), 0);
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    epoll_event ready{};
    // Nothing is registered with epoll, so no event can end the wait before its timeout.
    epoll_pwait2(epoll, &ready, 1, &timeout, nullptr);
    late.push_back(static_cast<double>(now_ns() - deadline) / 1000.0);
  }
  std::sort(late.begin(), late.end());
  return late;
}

}  // namespace

void timer_slack_figures(table& rows) {
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) return;
  const int slack_before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  for (const auto& [name, slack_ns] : {std::pair{"the kernel's default slack", 0}, std::pair{"the least slack", 1}}) {
    prctl(PR_SET_TIMERSLACK, slack_ns, 0, 0, 0);  // 0: the default
    const std::vector<double> late = lateness_us(epoll);
    rows.push_back({std::string("lateness of a 5 ms wait, ") + name + ", median",
                    format("%.1f us", quantile(late, 0.5)), "", true});
    rows.push_back({std::string("lateness of a 5 ms wait, ") + name + ", 99th percentile",
                    format("%.1f us", quantile(late, 0.99)), "", true});
  }
  prctl(PR_SET_TIMERSLACK, slack_before, 0, 0, 0);
  close(epoll);
}

}  // namespace chaser::bench
