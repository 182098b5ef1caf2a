/*
 * Runs the benchmark from start to verdict. One tmux session of the program yields the first rows,
 * then separate runs add start-up times and timer slack figures to the same table. A stage that
 * fails ends the run with status 1 and no table, while a missed goal still prints the table and
 * only changes the exit status.
 */
#include "bench.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "session.h"
#include "start_up.h"
#include "steps.h"
#include "table.h"
#include "timer_slack.h"
#include "tmux_session.h"

namespace chaser::bench {
namespace {

using namespace std::chrono_literals;
using testing::tmux_session;

void peak_memory_and_quit(session& s) {
  // Read before the q is sent, since the figure comes from /proc and goes away with the process. A
  // reading of 0 means none was found and misses the goal.
  const double peak_mb = static_cast<double>(peak_rss_kb(s.program)) / 1024.0;
  s.pane.send_keys("q");
  tmux_session::wait_until([&] { return s.pane.exit_status().has_value(); });
  s.rows.push_back({"peak resident memory", format("%.1f MB", peak_mb), "< 8 MB", peak_mb > 0 && peak_mb < 8});
}

void start_up(table& rows) {
  std::vector<double> times;
  for (int run = 0; run < 10; ++run) times.push_back(start_up_ms());
  std::sort(times.begin(), times.end());
  const double median = quantile(times, 0.5);
  // The times are sorted, so a single negative one, from a start that failed, comes first and
  // misses the goal whatever the median is.
  rows.push_back({"start-up to the first full screen, median of 10", format("%.1f ms", median), "< 20 ms",
                  times.front() >= 0 && median < 20});
}

// The figures of one run of the program, from its start to q.
bool measure_the_program(const std::string& directory, table& rows) {
  const std::string log = directory + "/port.log";
  tmux_session pane({CHASER_BINARY}, standin_environment(log));
  if (!wait_for_speed(pane, " 5000")) {
    std::fprintf(stderr, "chaser_bench: the program did not start\n");
    return false;
  }
  session s{directory, log, directory + "/terminal.out", pane, pane.command_pid(), rows};
  std::this_thread::sleep_for(1s);  // the screen is steady
  default_speed(s);
  if (!faster_speeds(s) || !against_the_floor(s) || !no_wait(s)) return false;
  peak_memory_and_quit(s);
  return true;
}

}  // namespace

int run_bench(const char* markdown) {
  // An array rather than a literal, because mkdtemp writes the chosen name over the X's.
  char directory_template[] = "/tmp/chaser-bench-XXXXXX";
  if (mkdtemp(directory_template) == nullptr) return 1;
  const std::string directory = directory_template;
  table rows;

  std::printf("chaser benchmark on %s\n\n", machine().c_str());
  std::fflush(stdout);
  const bool measured = measure_the_program(directory, rows);
  if (measured) {
    start_up(rows);
    timer_slack_figures(rows);
  }
  // The session ended when measure_the_program returned, so its log is no longer needed; removing
  // before the check also clears up after a failed run.
  std::filesystem::remove_all(directory);
  if (!measured) return 1;

  print_table(rows);
  if (markdown != nullptr && !write_markdown(rows, machine(), markdown)) {
    std::fprintf(stderr, "chaser_bench: cannot write %s\n", markdown);
    return 1;
  }
  return all_hold(rows) ? 0 : 1;
}

}  // namespace chaser::bench
