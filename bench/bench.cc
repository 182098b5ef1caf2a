/*
 * Runs the program in a tmux pane that logs its port writes, lets a series of steps add rows to
 * one table, then prints the table and, on request, writes it as Markdown. The steps share one
 * session and one live process, so their order matters and quitting comes last. Start-up and timer
 * slack are measured only after that process has quit.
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

// The peak is read before q is sent, since the process's entry under /proc goes when it ends. A
// reading of 0 means no figure was found and misses the goal.
void peak_memory_and_quit(session& s) {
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
  // After sorting, a negative time stands first, so one failed run misses the goal whatever the
  // median.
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
  // The first step to fail ends the measurement; run_bench then returns 1 without printing the
  // rows gathered so far.
  if (!faster_speeds(s) || !against_the_floor(s) || !no_wait(s)) return false;
  peak_memory_and_quit(s);
  return true;
}

// A machine whose load average reaches half its processors is too busy for
// the timing and cost to be the program's: the steps wait for a processor,
// and the yardsticks share theirs with others.
bool too_busy(double load) {
  // With 8 processors a load of 4.00 is busy and 3.99 is not. An unknown processor count, reported
  // as 0, is taken as 1, and an unreadable load of -1 never counts as busy.
  return load >= static_cast<double>(std::max(1u, std::thread::hardware_concurrency())) / 2;
}

}  // namespace

int run_bench(const char* markdown) {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char directory_template[] = "/tmp/chaser-bench-XXXXXX";
  if (mkdtemp(directory_template) == nullptr) return 1;
  const std::string directory = directory_template;
  table rows;

  const unsigned processors = std::thread::hardware_concurrency();
  const double load_before = load_average();
  std::printf("chaser benchmark on %s, load %.2f\n\n", machine().c_str(), load_before);
  std::fflush(stdout);
  const bool measured = measure_the_program(directory, rows);
  if (measured) {
    start_up(rows);
    timer_slack_figures(rows);
  }
  // The pane was local to measure_the_program, so it is destroyed before its log's directory goes.
  std::filesystem::remove_all(directory);
  if (!measured) return 1;

  const double load_after = load_average();
  // No goal and a fixed true: this row informs and cannot miss.
  rows.push_back({"load average of the machine (1 min), at the start and at the end",
                  format("%.2f", load_before) + format(" and %.2f", load_after) + " on " + std::to_string(processors) +
                      " processors",
                  "", true});
  print_table(rows);
  const bool busy = too_busy(load_before) || too_busy(load_after);
  if (busy) {
    std::printf(
        "\nThe machine was busy (a load average of %.2f, then %.2f, on %u processors): the timing and cost above\n"
        "are the machine's as much as the program's, and a missed goal says nothing of the program. Run the\n"
        "bench again on a quiet machine.\n",
        load_before, load_after, processors);
  }
  if (markdown != nullptr) {
    if (busy) {
      std::fprintf(stderr, "chaser_bench: %s not written: the figures of a busy machine are not the program's\n",
                   markdown);
      return 1;
    }
    if (!write_markdown(rows, machine(), markdown)) {
      std::fprintf(stderr, "chaser_bench: cannot write %s\n", markdown);
      return 1;
    }
  }
  // A busy machine excuses missed goals here, but with markdown it has already returned 1 above.
  return all_hold(rows) || busy ? 0 : 1;
}

}  // namespace chaser::bench
