#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "session.h"
#include "side_by_side.h"
#include "steps.h"
#include "system_calls.h"

namespace chaser::bench {

using namespace std::chrono_literals;
using testing::tmux_session;

namespace {

// "median of 15", or "median of 12 of 30" when some windows did not count.
std::string windows_text(const medians& figures) {
  std::string text = "median of " + std::to_string(figures.windows);
  if (figures.tries != figures.windows) text += " of " + std::to_string(figures.tries);
  return text;
}

}  // namespace

// At 100 counts, the program's processor time a step against the floor's,
// with the same stand-in port and a pane of the same size, side by side.
// The goals: a step at 100 counts costs at most this many times the
// floor's processor time; with no wait, the program makes at least this
// share of the steps a second the port alone makes.
// Both are what the program meets on a quiet machine; 1.05 and 0.95 are
// wanted, and out of reach while every step draws its value row into the
// grid (doc/DEVELOPING.md).
constexpr double FLOOR_RATIO_GOAL = 1.15;
constexpr double PORT_ALONE_RATIO_GOAL = 0.80;

constexpr int FLOOR_WINDOWS = 21;
constexpr auto FLOOR_WINDOW = 1s;
constexpr std::int64_t STEP_NS = 100 * 50'000;  // 100 counts of 50 us

bool against_the_floor(session& s) {
  const std::string floor_log = s.directory + "/floor.log";
  const auto start_floor = [&](std::int64_t first_step_ns) {
    std::filesystem::remove(floor_log);
    std::vector<std::string> command = {self_path(), "--floor"};
    if (first_step_ns != 0) command.push_back(std::to_string(first_step_ns));
    return measured{s.pane.start_beside(command, standin_environment(floor_log)), floor_log};
  };
  const auto figures = half_a_step_apart({s.program, s.log}, start_floor, STEP_NS, FLOOR_WINDOWS, FLOOR_WINDOW);
  if (!figures) {
    std::fprintf(stderr,
                 "chaser_bench: the floor loop did not step, or not on the program's processor, or fewer than five "
                 "windows had the processor to themselves\n");
    return false;
  }
  s.rows.push_back({"processor time a step at 100 counts", format("%.1f us", figures->a), "", true});
  s.rows.push_back({"processor time a step of the floor loop", format("%.1f us", figures->b), "", true});
  s.rows.push_back({"100 counts, ratio to the floor, side by side, " + windows_text(*figures),
                    ratio_text(figures->ratio, figures->least_ratio, figures->greatest_ratio), "<= " + format("%.2f", FLOOR_RATIO_GOAL),
                    figures->ratio <= FLOOR_RATIO_GOAL});

  // Both run on, on any processor; strace counts what each calls.
  const measured floor = start_floor(0);
  if (floor.pid == 0 ||
      !tmux_session::wait_until([&] { return steps_between(floor_log, 0, INT64_MAX).size() >= 10; })) {
    std::fprintf(stderr, "chaser_bench: the floor loop did not start\n");
    return false;
  }
  const auto program_calls = system_calls_a_step(s.program, s.log, 3s);
  const auto floor_calls = system_calls_a_step(floor.pid, floor_log, 3s);
  kill(floor.pid, SIGTERM);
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

// With no wait: bytes a step, and steps a second of processor time
// against the port alone (the same stand-in, a log of its own), side by
// side; both take all the processor they get, each about half of it.
constexpr int NO_WAIT_WINDOWS = 9;
constexpr auto NO_WAIT_WINDOW = 1s;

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
  const double bytes =
      static_cast<double>(file_size(s.output)) / static_cast<double>(steps_between(s.log, from, to).size());
  s.rows.push_back({"bytes to the terminal a step, no wait", format("%.4f", bytes), "<= 24", bytes <= 24});

  const std::string alone_log = s.directory + "/alone.log";
  // Long enough for the windows and the reading of the logs between them;
  // it is ended once they are done.
  const auto alone_seconds = std::to_string(NO_WAIT_WINDOWS * 3 * NO_WAIT_WINDOW.count() + 10);
  const pid_t alone = s.pane.start_beside({self_path(), "--port-alone", alone_seconds}, standin_environment(alone_log));
  if (alone == 0 || !tmux_session::wait_until([&] { return file_size(alone_log) > 0; })) {
    std::fprintf(stderr, "chaser_bench: the port alone did not start\n");
    return false;
  }
  const auto figures =
      side_by_side({s.program, s.log}, {alone, alone_log}, NO_WAIT_WINDOWS, NO_WAIT_WINDOW, steps_a_processor_second);
  kill(alone, SIGTERM);
  if (!figures) {
    std::fprintf(stderr, "chaser_bench: the program and the port alone could not be pinned to one processor\n");
    return false;
  }
  s.rows.push_back({"steps a second of processor time, no wait", format("%.0f", figures->a), "", true});
  s.rows.push_back(
      {"port writes a second of processor time, the port alone", format("%.0f", figures->b), "", figures->b > 0});
  s.rows.push_back({"no wait, ratio to the port alone, side by side, " + windows_text(*figures),
                    ratio_text(figures->ratio, figures->least_ratio, figures->greatest_ratio), ">= " + format("%.2f", PORT_ALONE_RATIO_GOAL),
                    figures->ratio >= PORT_ALONE_RATIO_GOAL});
  return true;
}

}  // namespace chaser::bench
