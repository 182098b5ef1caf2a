/*
 * Formats figures as short texts and sets out the rows in two ways, aligned for the terminal and
 * as Markdown, and tells whether the goals were met.
 */
#include "table.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace chaser::bench {

std::string format(const char* pattern, double value) {
  char text[64];
  // snprintf cuts a longer text to 63 characters and still ends it.
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string ratio_text(double median, double least, double greatest) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f to %.2f)", median, least, greatest);
  return text;
}

void print_table(const table& rows) {
  // At least 52 wide, and wider when a longer figure needs it, so that the second column starts at
  // the same place in every row.
  int width = 52;
  for (const auto& r : rows) width = std::max(width, static_cast<int>(r.figure.size()));
  std::printf("%-*s %-20s %-22s %s\n", width, "figure", "measured", "goal", "");
  for (const auto& [figure, measured, goal, holds] : rows) {
    std::printf("%-*s %-20s %-22s %s\n", width, figure.c_str(), measured.c_str(), goal.c_str(),
                goal.empty() ? ""
                : holds      ? "ok"
                             : "MISSED");
  }
}

bool write_markdown(const table& rows, const std::string& machine, const std::string& path) {
  std::ofstream out(path);
  out << machine << "\n\n| figure | measured | goal |\n|---|---|---|\n";
  for (const auto& [figure, measured, goal, holds] : rows) {
    out << "| " << figure << " | " << measured << " | " << goal << (goal.empty() || holds ? "" : " (missed)") << " |\n";
  }
  return static_cast<bool>(out);
}

bool all_hold(const table& rows) {
  for (const auto& r : rows) {
    // A row with an empty goal counts too: its holds must be true, though neither table marks it
    // as missed.
    if (!r.holds) return false;
  }
  return true;
}

}  // namespace chaser::bench
