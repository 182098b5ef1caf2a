#include "side_by_side.h"

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "figures.h"
#include "processor.h"
#include "steps.h"
#include "tmux_session.h"

namespace chaser::bench {
namespace {

using namespace std::chrono_literals;

// The steps of a window, by their stamps in the logs.
struct steps_seen {
  std::vector<std::int64_t> a;
  std::vector<std::int64_t> b;
};

// Empties both logs, waits for length, and returns what the window saw of
// each, and their steps in steps.
std::pair<window, window> take_window(const measured& a, const measured& b, std::chrono::milliseconds length,
                                      steps_seen& steps) {
  // The stand-in appends: emptied, a log holds only this window's steps.
  std::error_code ignored;
  std::filesystem::resize_file(a.log, 0, ignored);
  std::filesystem::resize_file(b.log, 0, ignored);
  const std::int64_t from = now_ns();
  const std::int64_t a_from = cpu_ns(a.pid);
  const std::int64_t b_from = cpu_ns(b.pid);
  std::this_thread::sleep_for(length);
  const std::int64_t a_to = cpu_ns(a.pid);
  const std::int64_t b_to = cpu_ns(b.pid);
  const std::int64_t to = now_ns();
  steps = {steps_between(a.log, from, to), steps_between(b.log, from, to)};
  return {{static_cast<double>(a_to - a_from), static_cast<double>(steps.a.size())},
          {static_cast<double>(b_to - b_from), static_cast<double>(steps.b.size())}};
}

// The share of b's steps that came within close_ns of one of a's.
double share_close(const steps_seen& steps, std::int64_t close_ns) {
  if (steps.b.empty()) return 1;
  std::size_t close = 0;
  auto next_a = steps.a.begin();
  for (const std::int64_t stamp : steps.b) {
    while (next_a != steps.a.end() && *next_a < stamp) ++next_a;
    const bool after_close = next_a != steps.a.begin() && stamp - *(next_a - 1) < close_ns;
    const bool before_close = next_a != steps.a.end() && *next_a - stamp < close_ns;
    if (after_close || before_close) ++close;
  }
  return static_cast<double>(close) / static_cast<double>(steps.b.size());
}

// The share of the intervals between the stamps longer than late_ns: steps
// that waited for the processor, or made up for it.
double share_late(const std::vector<std::int64_t>& stamps, std::int64_t late_ns) {
  if (stamps.size() < 2) return 1;
  std::size_t late = 0;
  for (std::size_t i = 1; i < stamps.size(); ++i) late += stamps[i] - stamps[i - 1] > late_ns ? 1 : 0;
  return static_cast<double>(late) / static_cast<double>(stamps.size() - 1);
}

// The fewest windows a median is taken from.
constexpr std::size_t MIN_WINDOWS = 5;

// The medians of the windows' figures and of their ratios.
class tally final {
 public:
  void add(double a, double b) {
    as_.push_back(a);
    bs_.push_back(b);
    ratios_.push_back(b > 0 ? a / b : 0);
  }
  std::size_t size() const { return as_.size(); }
  // Needs a window or more.
  medians result(int tries) {
    for (auto* values : {&as_, &bs_, &ratios_}) std::sort(values->begin(), values->end());
    return {median(as_), median(bs_), median(ratios_), ratios_.front(), ratios_.back(), static_cast<int>(size()),
            tries};
  }

 private:
  // Of sorted values: the middle one, or the mean of the two middle ones.
  static double median(const std::vector<double>& sorted) {
    const std::size_t half = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
  }

  std::vector<double> as_, bs_, ratios_;
};

}  // namespace

double us_a_step(const window& seen) { return seen.steps > 0 ? seen.processor_ns / 1e3 / seen.steps : 0; }

double steps_a_processor_second(const window& seen) {
  return seen.processor_ns > 0 ? seen.steps / (seen.processor_ns / 1e9) : 0;
}

std::optional<medians> side_by_side(const measured& a, const measured& b, int windows, std::chrono::milliseconds length,
                                    double (*figure)(const window&)) {
  const pinned both({a.pid, b.pid}, idlest_processor(250ms));
  if (!both.held()) return std::nullopt;
  std::this_thread::sleep_for(300ms);  // both have moved there
  tally figures;
  steps_seen steps;
  while (figures.size() < static_cast<std::size_t>(windows)) {
    const auto [a_seen, b_seen] = take_window(a, b, length, steps);
    figures.add(figure(a_seen), figure(b_seen));
  }
  return figures.result(windows);
}

std::optional<medians> half_a_step_apart(const measured& a, const std::function<measured(std::int64_t)>& start_b,
                                         std::int64_t step_ns, int windows, std::chrono::milliseconds length) {
  constexpr std::int64_t CLOSE_NS = 1'000'000;
  constexpr auto SETTLE = 50ms;  // b has made its first steps
  tally figures;
  int tries = 0;
  for (; tries < 3 * windows && figures.size() < static_cast<std::size_t>(windows); ++tries) {
    const int processor = idlest_processor(100ms);
    const pinned a_pinned({a.pid}, processor);
    if (!a_pinned.held()) return std::nullopt;
    std::error_code ignored;
    std::filesystem::resize_file(a.log, 0, ignored);
    std::this_thread::sleep_for(50ms);
    const auto a_steps = steps_between(a.log, 0, INT64_MAX);
    if (a_steps.empty()) return std::nullopt;
    // b's first step half a step after one of a's, once b has had time to
    // start.
    std::int64_t first = a_steps.back() + step_ns / 2;
    while (first < now_ns() + 100'000'000) first += step_ns;
    const measured b = start_b(first);
    if (b.pid == 0) return std::nullopt;
    std::pair<window, window> seen;
    steps_seen steps;
    bool b_held = false;
    {
      const pinned b_pinned({b.pid}, processor);
      b_held = b_pinned.held();
      if (b_held) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(first - now_ns()) + SETTLE);
        seen = take_window(a, b, length, steps);
      }
    }
    kill(b.pid, SIGTERM);
    testing::tmux_session::wait_until([&] { return testing::process_ended(b.pid); });
    if (!b_held || steps.b.empty()) return std::nullopt;
    const std::int64_t late_ns = step_ns + CLOSE_NS;
    if (share_close(steps, CLOSE_NS) <= 0.25 && share_late(steps.a, late_ns) <= 0.05 &&
        share_late(steps.b, late_ns) <= 0.05) {
      figures.add(us_a_step(seen.first), us_a_step(seen.second));
    }
  }
  if (figures.size() < MIN_WINDOWS) return std::nullopt;
  return figures.result(tries);
}

}  // namespace chaser::bench
