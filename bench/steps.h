// The light's steps as the stand-in port logged them: one port write a
// step, each with its monotonic time stamp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chaser::bench {

// The time stamps of the port writes in the log at path, from (included)
// to (excluded), in order.
std::vector<std::int64_t> steps_between(const std::string& log, std::int64_t from, std::int64_t to);

// The lengths of the steps between the stamps, in milliseconds, sorted.
std::vector<double> step_lengths(const std::vector<std::int64_t>& stamps);

// The q quantile (0 to 1) of sorted values, 0 when there are none.
double quantile(const std::vector<double>& sorted, double q);

}  // namespace chaser::bench
