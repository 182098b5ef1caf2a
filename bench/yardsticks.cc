#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "figures.h"
#include "session.h"
#include "steps.h"
#include "system_calls.h"
#include "turns.h"

namespace chaser::bench {

using namespace std::chrono_literals;
using testing::tmux_session;

// At 100 counts, the program's processor time a step against the floor's,
// with the same stand-in port and a pane of the same size, in turn. On a
// busy machine a turn's ratio strays by a third either way, and the median
// of seven turns by a tenth; that of fifteen by about five hundredths.
constexpr int FLOOR_TURNS = 15;

bool against_the_floor(session& s) {
  const std::string floor_log = s.directory + "/floor.log";
  tmux_session floor_pane({self_path(), "--floor"}, standin_environment(floor_log));
  const pid_t floor = floor_pane.command_pid();
  if (floor == 0 || !tmux_session::wait_until([&] { return steps_between(floor_log, 0, INT64_MAX).size() >= 10; })) {
    std::fprintf(stderr, "chaser_bench: the floor loop did not start\n");
    return false;
  }
  const auto [program_us, floor_us, ratio, least, greatest] = in_turn(
      FLOOR_TURNS, [&] { return run_alone(s.program, floor, [&] { return us_a_step(s.program, s.log, 1500ms); }); },
      [&] { return run_alone(floor, s.program, [&] { return us_a_step(floor, floor_log, 1500ms); }); });
  kill(s.program, SIGCONT);
  s.rows.push_back({"processor time a step at 100 counts", format("%.1f us", program_us), "", true});
  s.rows.push_back({"processor time a step of the floor loop", format("%.1f us", floor_us), "", true});
  s.rows.push_back({"100 counts, ratio to the floor, median of " + std::to_string(FLOOR_TURNS),
                    ratio_text(ratio, least, greatest), "<= 1.25", ratio <= 1.25});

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

}  // namespace chaser::bench
