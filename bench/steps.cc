/*
 * Turns the port's log into figures: the stamps within a window, then the sorted gaps between
 * them, from which quantiles are read.
 */
#include "steps.h"

#include <algorithm>

#include "port_log.h"

namespace chaser::bench {

std::vector<std::int64_t> steps_between(const std::string& log, std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> inside;
  for (const std::int64_t stamp : testing::read_log(log).times) {
    if (stamp >= from && stamp < to) inside.push_back(stamp);
  }
  return inside;
}

std::vector<double> step_lengths(const std::vector<std::int64_t>& stamps) {
  std::vector<double> lengths;
  // Fewer than two stamps give no length.
  for (std::size_t i = 1; i < stamps.size(); ++i) lengths.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6);
  std::sort(lengths.begin(), lengths.end());
  return lengths;
}

double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  // Five values at 0.5 give index 2, the middle one; the cap keeps q = 1 on the last value.
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

}  // namespace chaser::bench
