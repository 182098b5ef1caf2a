// The benchmark: runs the real binary in tmux with the stand-in libieee1284,
// which logs every byte written to the port with a monotonic time stamp,
// and prints a table of what the light's timing is and what it costs, each
// figure with its goal. Exits 0 when every goal holds.
//
//   chaser_bench [--markdown FILE]  the whole benchmark; also writes the
//                                   machine and the table to FILE, in
//                                   Markdown, for the README
//   chaser_bench --port-alone S     writes the port as fast as it can for S
//                                   seconds (the yardstick for no wait)
//   chaser_bench --floor            the least a step at 100 counts can cost,
//                                   until it is ended (the yardstick for the
//                                   program's processor time a step)

#include <ieee1284.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;
using chaser::testing::run_command;
using chaser::testing::tmux_session;

constexpr double COUNT_MS = 0.05;  // one count of the delay

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The time stamps of the port writes in a stand-in log, in order.
std::vector<std::int64_t> write_times(const std::string& log) {
  std::vector<std::int64_t> times;
  std::ifstream file(log);
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("write ")) times.push_back(std::strtoll(line.c_str() + 6, nullptr, 10));
  }
  return times;
}

std::vector<std::int64_t> between(const std::vector<std::int64_t>& times, std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> inside;
  std::copy_if(times.begin(), times.end(), std::back_inserter(inside),
               [&](std::int64_t t) { return t >= from && t < to; });
  return inside;
}

// Step lengths in milliseconds, sorted.
std::vector<double> step_lengths(const std::vector<std::int64_t>& times) {
  std::vector<double> lengths;
  for (std::size_t i = 1; i < times.size(); ++i) lengths.push_back((times[i] - times[i - 1]) / 1e6);
  std::sort(lengths.begin(), lengths.end());
  return lengths;
}

double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

// Processor time the process has had, in nanoseconds.
std::int64_t cpu_ns(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
  std::int64_t ns = 0;
  file >> ns;
  return ns;
}

// Write system calls the process has made so far.
long long write_calls(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("syscw:")) return std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Peak resident memory, in kilobytes.
long peak_rss_kb(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

std::uintmax_t file_size(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::string machine() {
  std::string model = "unknown processor";
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.starts_with("model name")) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname system{};
  uname(&system);
  return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores, Linux " + system.release;
}

struct row {
  std::string figure;
  std::string measured;
  std::string goal;
  bool holds;
};

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The port at 0x378 through libieee1284, opened and claimed as the program
// does it.
class claimed_port {
 public:
  claimed_port() {
    if (ieee1284_find_ports(&ports_, 0) != E1284_OK) return;
    for (int i = 0; i < ports_.portc; ++i) {
      if (ports_.portv[i]->base_addr == 0x378) port_ = ports_.portv[i];
    }
    int capabilities = 0;
    if (port_ == nullptr || ieee1284_open(port_, 0, &capabilities) != E1284_OK) {
      port_ = nullptr;
    } else if (ieee1284_claim(port_) != E1284_OK) {
      ieee1284_close(port_);
      port_ = nullptr;
    }
  }
  ~claimed_port() {
    if (port_ != nullptr) {
      ieee1284_release(port_);
      ieee1284_close(port_);
    }
    ieee1284_free_ports(&ports_);
  }
  claimed_port(const claimed_port&) = delete;
  claimed_port& operator=(const claimed_port&) = delete;

  parport* get() const { return port_; }

 private:
  parport_list ports_{};
  parport* port_ = nullptr;
};

int port_alone(double seconds) {
  const claimed_port port;
  if (port.get() == nullptr) return 1;
  const std::int64_t end = now_ns() + static_cast<std::int64_t>(seconds * 1e9);
  unsigned char pattern = 1;
  while (now_ns() < end) {
    for (int i = 0; i < 1024; ++i) {
      ieee1284_write_data(port.get(), pattern);
      pattern = pattern == 128 ? 1 : pattern * 2;
    }
  }
  return 0;
}

// A step's system work and nothing else, at the period of 100 counts: sleep
// to the next deadline on the monotonic clock, write the value row's change
// to the terminal in one write, ask the keyboard how many bytes wait, write
// the port. Runs until a signal ends it.
[[noreturn]] void floor_loop() {
  const claimed_port port;
  if (port.get() == nullptr) std::exit(1);
  constexpr std::int64_t PERIOD_NS = 100 * 50'000;
  std::int64_t deadline = now_ns();
  unsigned pattern = 1;
  for (;;) {
    deadline += PERIOD_NS;
    const timespec until{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    char change[32];
    const int length = std::snprintf(change, sizeof change, "\033[5;28H%-3u", pattern);
    if (write(STDOUT_FILENO, change, static_cast<std::size_t>(length)) < 0) std::exit(1);
    int waiting = 0;
    ioctl(STDIN_FILENO, FIONREAD, &waiting);
    ieee1284_write_data(port.get(), static_cast<unsigned char>(pattern));
    pattern = pattern == 128 ? 1 : pattern * 2;
  }
}

// Milliseconds from just before the program is started on a terminal of the
// bench's own to the moment that terminal has received the first full screen.
double start_up_ms() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  const std::int64_t started = now_ns();
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) return -1;
  if (child == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LD_PRELOAD", STANDIN_LIBRARY, 1);
    setenv("IEEE1284_STANDIN_PORTS", "parport0@0x378", 1);
    unsetenv("IEEE1284_STANDIN_LOG");
    execl(CHASER_BINARY, CHASER_BINARY, nullptr);
    _exit(127);
  }
  // The screen is drawn from the top down: its last text row ends it.
  const std::string last_text = "Dorvenlac)";
  std::string seen;
  double elapsed = -1;
  char buffer[4096];
  while (elapsed < 0 && now_ns() - started < 5'000'000'000) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    if (seen.find(last_text) != std::string::npos) elapsed = (now_ns() - started) / 1e6;
  }
  kill(child, SIGTERM);
  while (read(terminal, buffer, sizeof buffer) > 0) {
  }
  waitpid(child, nullptr, 0);
  close(terminal);
  return elapsed;
}

bool wait_for_speed(tmux_session& pane, const std::string& speed) {
  if (tmux_session::wait_until([&] { return pane.screen().at(6) == "Vitesse :" + speed; }, 20s)) return true;
  std::fprintf(stderr, "chaser_bench: the speed did not reach%s; the screen's row 7: %s\n", speed.c_str(),
               pane.screen().at(6).c_str());
  return false;
}

void step_rows(std::vector<row>& table, int counts, const std::vector<std::int64_t>& times) {
  const auto lengths = step_lengths(times);
  const double nominal = counts * COUNT_MS;
  const double median = quantile(lengths, 0.5);
  const double p99 = quantile(lengths, 0.99);
  const std::string name = "step at " + std::to_string(counts) + " counts (" + std::to_string(lengths.size()) + ")";
  table.push_back({name + ", median", format("%.3f ms", median), format("%.3f ms +- 0.5 %%", nominal),
                   !lengths.empty() && std::abs(median - nominal) <= nominal * 0.005});
  table.push_back({name + ", 99th percentile", format("%.3f ms", p99), format("<= %.3f ms", nominal + 2),
                   !lengths.empty() && p99 <= nominal + 2});
}

// A median with the least and the greatest of the values it was taken from.
std::string ratio_text(double median, double least, double greatest) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f to %.2f)", median, least, greatest);
  return text;
}

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::vector<std::string> standin_environment(const std::string& log) {
  return {"LD_PRELOAD=" STANDIN_LIBRARY, "IEEE1284_STANDIN_PORTS=parport0@0x378", "IEEE1284_STANDIN_LOG=" + log};
}

// Processor time a step, in microseconds, of the process pid whose port
// writes go to log, over a window of the given length.
double us_a_step(pid_t pid, const std::string& log, std::chrono::milliseconds window) {
  const std::int64_t from = now_ns();
  const std::int64_t cpu_before = cpu_ns(pid);
  std::this_thread::sleep_for(window);
  const std::int64_t cpu = cpu_ns(pid) - cpu_before;
  const auto steps = between(write_times(log), from, now_ns()).size();
  return steps == 0 ? 0 : static_cast<double>(cpu) / 1e3 / static_cast<double>(steps);
}

// Measures with the process pid running and the process paused stopped,
// once pid has settled after being stopped itself.
template <typename measure>
double run_alone(pid_t pid, pid_t paused, measure&& measure_it) {
  kill(paused, SIGSTOP);
  kill(pid, SIGCONT);
  std::this_thread::sleep_for(300ms);
  return measure_it();
}

struct medians {
  double a;
  double b;
  double ratio;  // the median of the ratios a / b
  double least_ratio;
  double greatest_ratio;
};

// Takes a and b in turn, turns times (an odd number), so that whatever
// else the machine does falls on both alike, and returns the medians.
template <typename measure_a, typename measure_b>
medians in_turn(int turns, measure_a&& a, measure_b&& b) {
  std::vector<double> as, bs, ratios;
  for (int run = 0; run < turns; ++run) {
    as.push_back(a());
    bs.push_back(b());
    ratios.push_back(bs.back() > 0 ? as.back() / bs.back() : 0);
  }
  for (auto* values : {&as, &bs, &ratios}) std::sort(values->begin(), values->end());
  const auto middle = static_cast<std::size_t>(turns / 2);
  return {as[middle], bs[middle], ratios[middle], ratios.front(), ratios.back()};
}

int bench(const char* markdown) {
  char directory_template[] = "/tmp/chaser-bench-XXXXXX";
  if (mkdtemp(directory_template) == nullptr) return 1;
  const std::string directory = directory_template;
  const std::string log = directory + "/port.log";
  const std::string output = directory + "/terminal.out";
  std::vector<row> table;

  std::printf("chaser benchmark on %s\n\n", machine().c_str());
  std::fflush(stdout);
  {
    tmux_session pane({CHASER_BINARY}, standin_environment(log));
    if (!wait_for_speed(pane, " 5000")) {
      std::fprintf(stderr, "chaser_bench: the program did not start\n");
      return 1;
    }
    const pid_t program = pane.command_pid();
    std::this_thread::sleep_for(1s);  // the screen is steady

    // The default speed: processor use, bytes a step, step lengths.
    pane.record_output(output);
    std::int64_t from = now_ns();
    const std::int64_t cpu_before = cpu_ns(program);
    const long long writes_before = write_calls(program);
    std::this_thread::sleep_for(10s);
    std::int64_t to = now_ns();
    const double cpu_share = static_cast<double>(cpu_ns(program) - cpu_before) / static_cast<double>(to - from);
    const long long writes = write_calls(program) - writes_before;
    pane.stop_recording();
    auto steps = between(write_times(log), from, to);
    table.push_back({"processor use at the default speed, 10 s", format("%.3f %% of a core", cpu_share * 100),
                     "<= 0.5 %", cpu_share <= 0.005});
    const double default_bytes = static_cast<double>(file_size(output)) / static_cast<double>(steps.size());
    table.push_back(
        {"bytes to the terminal a step, default speed", format("%.1f", default_bytes), "<= 24", default_bytes <= 24});
    // The stand-in logs each port write with one write of its own.
    const double terminal_writes =
        static_cast<double>(writes - static_cast<long long>(steps.size())) / static_cast<double>(steps.size());
    table.push_back({"writes to the terminal a step, default speed", format("%.2f", terminal_writes), "<= 1",
                     terminal_writes <= 1});
    step_rows(table, 5000, steps);

    for (const auto& [presses, counts, seconds] : {std::tuple{40, 1000, 10}, {9, 100, 10}}) {
      // The keyboard buffer holds 15 keys: the keys go ten at a time.
      for (int left = presses; left > 0; left -= 10) {
        pane.send_keys(std::string(std::min(left, 10), '+'));
        if (!wait_for_speed(pane, " " + std::to_string(counts + 100 * std::max(left - 10, 0)))) return 1;
      }
      std::this_thread::sleep_for(200ms);
      from = now_ns();
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      step_rows(table, counts, between(write_times(log), from, now_ns()));
    }

    // At 100 counts, the program's processor time a step against the
    // floor's, the same stand-in port and a pane of the same size, in turn.
    const std::string floor_log = directory + "/floor.log";
    {
      tmux_session floor_pane({self_path(), "--floor"}, standin_environment(floor_log));
      const pid_t floor = floor_pane.command_pid();
      if (floor == 0 || !tmux_session::wait_until([&] { return write_times(floor_log).size() >= 10; })) {
        std::fprintf(stderr, "chaser_bench: the floor loop did not start\n");
        return 1;
      }
      const auto [program_us, floor_us, ratio, least, greatest] = in_turn(
          7, [&] { return run_alone(program, floor, [&] { return us_a_step(program, log, 1500ms); }); },
          [&] { return run_alone(floor, program, [&] { return us_a_step(floor, floor_log, 1500ms); }); });
      kill(program, SIGCONT);
      table.push_back({"processor time a step at 100 counts", format("%.1f us", program_us), "", true});
      table.push_back({"processor time a step of the floor loop", format("%.1f us", floor_us), "", true});
      table.push_back({"100 counts, ratio to the floor, median of 7", ratio_text(ratio, least, greatest), "<= 1.5",
                       ratio <= 1.5});
    }

    // No wait: bytes a step, and steps a second against the port alone
    // (the same stand-in, the same log), in turn.
    pane.send_keys("+");
    if (!wait_for_speed(pane, " 0")) return 1;
    std::this_thread::sleep_for(500ms);
    std::filesystem::remove(output);
    pane.record_output(output);
    from = now_ns();
    std::this_thread::sleep_for(2s);
    to = now_ns();
    pane.stop_recording();
    steps = between(write_times(log), from, to);
    const double no_wait_bytes = static_cast<double>(file_size(output)) / static_cast<double>(steps.size());
    table.push_back(
        {"bytes to the terminal a step, no wait", format("%.4f", no_wait_bytes), "<= 24", no_wait_bytes <= 24});

    const std::string alone_log = directory + "/alone.log";
    bool alone_ran = true;
    const auto [steps_per_second, alone_per_second, ratio, least, greatest] = in_turn(
        5,
        [&] {
          std::filesystem::resize_file(log, 0);  // the stand-in appends
          const std::int64_t start = now_ns();
          std::this_thread::sleep_for(1s);
          const std::int64_t stop = now_ns();
          return static_cast<double>(between(write_times(log), start, stop).size()) / ((stop - start) / 1e9);
        },
        [&] {
          kill(program, SIGSTOP);
          std::filesystem::remove(alone_log);
          int status = -1;
          run_command({self_path(), "--port-alone", "1"}, standin_environment(alone_log), &status);
          kill(program, SIGCONT);
          std::this_thread::sleep_for(300ms);
          alone_ran = alone_ran && status == 0;
          const auto alone = write_times(alone_log);
          return alone.size() < 2 ? 0.0
                                  : static_cast<double>(alone.size() - 1) / ((alone.back() - alone.front()) / 1e9);
        });
    table.push_back({"steps a second, no wait", format("%.0f", steps_per_second), "", true});
    table.push_back({"port writes a second, the port alone", format("%.0f", alone_per_second), "", alone_ran});
    table.push_back({"no wait, ratio to the port alone, median of 5", ratio_text(ratio, least, greatest), ">= 0.5",
                     ratio >= 0.5});

    const double peak_mb = peak_rss_kb(program) / 1024.0;
    pane.send_keys("q");
    tmux_session::wait_until([&] { return pane.exit_status().has_value(); });
    table.push_back({"peak resident memory", format("%.1f MB", peak_mb), "< 8 MB", peak_mb > 0 && peak_mb < 8});
  }

  std::vector<double> start_ups;
  for (int run = 0; run < 10; ++run) start_ups.push_back(start_up_ms());
  std::sort(start_ups.begin(), start_ups.end());
  const double start_up = quantile(start_ups, 0.5);
  table.push_back({"start-up to the first full screen, median of 10", format("%.1f ms", start_up), "< 20 ms",
                   start_ups.front() >= 0 && start_up < 20});

  std::filesystem::remove_all(directory);

  bool all_hold = true;
  std::printf("%-52s %-20s %-22s %s\n", "figure", "measured", "goal", "");
  for (const auto& [figure, measured, goal, holds] : table) {
    std::printf("%-52s %-20s %-22s %s\n", figure.c_str(), measured.c_str(), goal.c_str(),
                goal.empty() ? ""
                : holds      ? "ok"
                             : "MISSED");
    all_hold = all_hold && holds;
  }
  if (markdown != nullptr) {
    std::ofstream out(markdown);
    out << machine() << "\n\n| figure | measured | goal |\n|---|---|---|\n";
    for (const auto& [figure, measured, goal, holds] : table) {
      out << "| " << figure << " | " << measured << " | " << goal << (goal.empty() || holds ? "" : " (missed)")
          << " |\n";
    }
    if (!out) {
      std::fprintf(stderr, "chaser_bench: cannot write %s\n", markdown);
      return 1;
    }
  }
  return all_hold ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--port-alone") == 0) return port_alone(std::atof(argv[2]));
  if (argc == 2 && std::strcmp(argv[1], "--floor") == 0) floor_loop();
  if (argc == 3 && std::strcmp(argv[1], "--markdown") == 0) return bench(argv[2]);
  if (argc == 1) return bench(nullptr);
  std::fprintf(stderr, "usage: chaser_bench [--markdown FILE]\n");
  return 2;
}
