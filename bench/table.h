// The bench's table: each figure, what was measured and its goal.
#pragma once

#include <string>
#include <vector>

namespace chaser::bench {

struct row {
  std::string figure;
  std::string measured;
  std::string goal;  // empty for a figure that is only shown
  bool holds;
};

using table = std::vector<row>;

// value formatted by a printf pattern of one double.
std::string format(const char* pattern, double value);
// A median with the least and the greatest of the values it was taken
// from: "1.05 (0.98 to 1.20)".
std::string ratio_text(double median, double least, double greatest);

// Prints the table to standard output, a missed goal marked MISSED.
void print_table(const table& rows);
// Writes the machine and the table to path in Markdown; false when it
// cannot.
bool write_markdown(const table& rows, const std::string& machine, const std::string& path);
// Whether every goal holds.
bool all_hold(const table& rows);

}  // namespace chaser::bench
