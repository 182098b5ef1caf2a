#include "bench.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "figures.h"
#include "start_up.h"
#include "steps.h"
#include "system_calls.h"
#include "table.h"
#include "tmux_session.h"
#include "turns.h"

namespace chaser::bench {
namespace {

using namespace std::chrono_literals;
using testing::tmux_session;

constexpr double COUNT_MS = 0.05;  // one count of the delay

std::vector<std::string> standin_environment(const std::string& log) {
  return {"LD_PRELOAD=" STANDIN_LIBRARY, "IEEE1284_STANDIN_PORTS=parport0@0x378", "IEEE1284_STANDIN_LOG=" + log};
}

// The running program and where the bench keeps what it records of it.
struct session {
  std::string directory;
  std::string log;     // the stand-in port's
  std::string output;  // what the program writes to its terminal
  tmux_session& pane;
  pid_t program;
  table& rows;
};

bool wait_for_speed(tmux_session& pane, const std::string& speed) {
  if (tmux_session::wait_until([&] { return pane.screen().at(6) == "Vitesse :" + speed; }, 20s)) return true;
  std::fprintf(stderr, "chaser_bench: the speed did not reach%s; the screen's row 7: %s\n", speed.c_str(),
               pane.screen().at(6).c_str());
  return false;
}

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

// At 100 counts, the program's processor time a step against the floor's,
// with the same stand-in port and a pane of the same size, in turn.
bool against_the_floor(session& s) {
  const std::string floor_log = s.directory + "/floor.log";
  tmux_session floor_pane({self_path(), "--floor"}, standin_environment(floor_log));
  const pid_t floor = floor_pane.command_pid();
  if (floor == 0 || !tmux_session::wait_until([&] { return steps_between(floor_log, 0, INT64_MAX).size() >= 10; })) {
    std::fprintf(stderr, "chaser_bench: the floor loop did not start\n");
    return false;
  }
  const auto [program_us, floor_us, ratio, least, greatest] = in_turn(
      7, [&] { return run_alone(s.program, floor, [&] { return us_a_step(s.program, s.log, 1500ms); }); },
      [&] { return run_alone(floor, s.program, [&] { return us_a_step(floor, floor_log, 1500ms); }); });
  kill(s.program, SIGCONT);
  s.rows.push_back({"processor time a step at 100 counts", format("%.1f us", program_us), "", true});
  s.rows.push_back({"processor time a step of the floor loop", format("%.1f us", floor_us), "", true});
  s.rows.push_back({"100 counts, ratio to the floor, median of 7", ratio_text(ratio, least, greatest), "<= 1.25",
                    ratio <= 1.25});

  // Both run again; strace counts what each calls.
  const auto program_calls = system_calls_a_step(s.program, s.log, 3s);
  const auto floor_calls = system_calls_a_step(floor, floor_log, 3s);
  if (program_calls && floor_calls) {
    // A step more or less in the window is a hundredth of a call a step.
    s.rows.push_back({"system calls a step at 100 counts", format("%.1f", *program_calls),
                      format("<= the floor's %.1f", *floor_calls),
                      std::lround(*program_calls * 10) <= std::lround(*floor_calls * 10)});
  } else {
    s.rows.push_back({"system calls a step at 100 counts", "not counted (strace missing or refused)", "", true});
  }
  return true;
}

// With no wait: bytes a step, and steps a second against the port alone
// (the same stand-in, the same log), in turn.
bool no_wait(session& s) {
  s.pane.send_keys("+");
  if (!wait_for_speed(s.pane, " 0")) return false;
  std::this_thread::sleep_for(500ms);
  std::filesystem::remove(s.output);
  s.pane.record_output(s.output);
  std::int64_t from = now_ns();
  std::this_thread::sleep_for(2s);
  std::int64_t to = now_ns();
  s.pane.stop_recording();
  const double bytes = static_cast<double>(file_size(s.output)) /
                       static_cast<double>(steps_between(s.log, from, to).size());
  s.rows.push_back({"bytes to the terminal a step, no wait", format("%.4f", bytes), "<= 24", bytes <= 24});

  const std::string alone_log = s.directory + "/alone.log";
  bool alone_ran = true;
  const auto [steps_per_second, alone_per_second, ratio, least, greatest] = in_turn(
      5,
      [&] {
        std::filesystem::resize_file(s.log, 0);  // the stand-in appends
        const std::int64_t start = now_ns();
        std::this_thread::sleep_for(1s);
        const std::int64_t stop = now_ns();
        return static_cast<double>(steps_between(s.log, start, stop).size()) / (static_cast<double>(stop - start) / 1e9);
      },
      [&] {
        kill(s.program, SIGSTOP);
        std::filesystem::remove(alone_log);
        int status = -1;
        testing::run_command({self_path(), "--port-alone", "1"}, standin_environment(alone_log), &status);
        kill(s.program, SIGCONT);
        std::this_thread::sleep_for(300ms);
        alone_ran = alone_ran && status == 0;
        const auto alone = steps_between(alone_log, 0, INT64_MAX);
        return alone.size() < 2 ? 0.0
                                : static_cast<double>(alone.size() - 1) /
                                      (static_cast<double>(alone.back() - alone.front()) / 1e9);
      });
  s.rows.push_back({"steps a second, no wait", format("%.0f", steps_per_second), "", true});
  s.rows.push_back({"port writes a second, the port alone", format("%.0f", alone_per_second), "", alone_ran});
  s.rows.push_back({"no wait, ratio to the port alone, median of 5", ratio_text(ratio, least, greatest), ">= 0.5",
                    ratio >= 0.5});
  return true;
}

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
  char directory_template[] = "/tmp/chaser-bench-XXXXXX";
  if (mkdtemp(directory_template) == nullptr) return 1;
  const std::string directory = directory_template;
  table rows;

  std::printf("chaser benchmark on %s\n\n", machine().c_str());
  std::fflush(stdout);
  const bool measured = measure_the_program(directory, rows);
  if (measured) start_up(rows);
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
