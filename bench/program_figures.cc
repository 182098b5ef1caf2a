#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "figures.h"
#include "session.h"
#include "steps.h"

namespace chaser::bench {
namespace {

using namespace std::chrono_literals;

constexpr double COUNT_MS = 0.05;  // one count of the delay

void add_step_rows(table& rows, int counts, const std::vector<std::int64_t>& stamps) {
  const auto lengths = step_lengths(stamps);
  const double nominal = counts * COUNT_MS;
  const double median = quantile(lengths, 0.5);
  const double p99 = quantile(lengths, 0.99);
  const std::string name = "step at " + std::to_string(counts) + " counts (" + std::to_string(lengths.size()) + ")";
  rows.push_back({name + ", median", format("%.3f ms", median), format("%.3f ms +- 0.5 %%", nominal),
                  !lengths.empty() && std::abs(median - nominal) <= nominal * 0.005});
  rows.push_back({name + ", 99th percentile", format("%.3f ms", p99), format("<= %.3f ms", nominal + 2),
                  !lengths.empty() && p99 <= nominal + 2});
}

}  // namespace

// At the default speed, over 10 s: processor use, bytes and writes to the
// terminal a step, step lengths.
void default_speed(session& s) {
  s.pane.record_output(s.output);
  const std::int64_t from = now_ns();
  const std::int64_t cpu_before = cpu_ns(s.program);
  const long long writes_before = write_calls(s.program);
  std::this_thread::sleep_for(10s);
  const std::int64_t to = now_ns();
  const double cpu_share = static_cast<double>(cpu_ns(s.program) - cpu_before) / static_cast<double>(to - from);
  const long long writes = write_calls(s.program) - writes_before;
  s.pane.stop_recording();
  const auto steps = steps_between(s.log, from, to);
  const auto step_count = static_cast<double>(steps.size());
  s.rows.push_back({"processor use at the default speed, 10 s", format("%.3f %% of a core", cpu_share * 100),
                    "<= 0.5 %", cpu_share <= 0.005});
  const double bytes = static_cast<double>(file_size(s.output)) / step_count;
  s.rows.push_back({"bytes to the terminal a step, default speed", format("%.1f", bytes), "<= 24", bytes <= 24});
  // The stand-in logs each port write with one write of its own.
  const double terminal_writes = (static_cast<double>(writes) - step_count) / step_count;
  s.rows.push_back({"writes to the terminal a step, default speed", format("%.2f", terminal_writes), "<= 1",
                    terminal_writes <= 1});
  add_step_rows(s.rows, 5000, steps);
}

// Faster, with +: step lengths at 1000 and at 100 counts, 10 s each.
bool faster_speeds(session& s) {
  for (const auto& [presses, counts] : {std::pair{40, 1000}, {9, 100}}) {
    // The keyboard buffer holds 15 keys: the keys go ten at a time.
    for (int left = presses; left > 0; left -= 10) {
      s.pane.send_keys(std::string(std::min(left, 10), '+'));
      if (!wait_for_speed(s.pane, " " + std::to_string(counts + 100 * std::max(left - 10, 0)))) return false;
    }
    std::this_thread::sleep_for(200ms);
    const std::int64_t from = now_ns();
    std::this_thread::sleep_for(10s);
    add_step_rows(s.rows, counts, steps_between(s.log, from, now_ns()));
  }
  return true;
}

}  // namespace chaser::bench
