// Two processes measured in turn: each taken while the other is stopped,
// over and over, so that whatever else the machine does weighs on both
// alike, and the medians of the turns.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace chaser::bench {

struct medians {
  double a;
  double b;
  double ratio;  // the median of the turns' ratios a / b
  double least_ratio;
  double greatest_ratio;
};

// Calls a and b one after the other, turns times (an odd number), and
// returns the medians of what they measured.
template <typename measure_a, typename measure_b>
medians in_turn(int turns, measure_a&& a, measure_b&& b) {
  std::vector<double> as, bs, ratios;
  for (int turn = 0; turn < turns; ++turn) {
    as.push_back(a());
    bs.push_back(b());
    ratios.push_back(bs.back() > 0 ? as.back() / bs.back() : 0);
  }
  for (auto* values : {&as, &bs, &ratios}) std::sort(values->begin(), values->end());
  const auto middle = static_cast<std::size_t>(turns / 2);
  return {as[middle], bs[middle], ratios[middle], ratios.front(), ratios.back()};
}

// Stops process paused, lets process pid go on, and measures once pid has
// settled after being stopped itself.
template <typename measure>
double run_alone(pid_t pid, pid_t paused, measure&& measure_it) {
  kill(paused, SIGSTOP);
  kill(pid, SIGCONT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return measure_it();
}

// Processor time a step, in microseconds, of process pid whose port writes
// the stand-in logs to log, over a window of the given length; 0 when it
// made no step.
double us_a_step(pid_t pid, const std::string& log, std::chrono::milliseconds window);

}  // namespace chaser::bench
