// The benchmark: runs the real binary in tmux with the stand-in libieee1284,
// which logs every byte written to the port with a monotonic time stamp,
// and prints a table of what the light's timing is and what it costs, each
// figure with its goal. Exits 0 when every goal holds.
//
//   chaser_bench                    the whole benchmark
//   chaser_bench --port-alone S     writes the port as fast as it can for S
//                                   seconds (the yardstick for no wait)

#include <ieee1284.h>
#include <poll.h>
#include <pty.h>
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

int port_alone(double seconds) {
  parport_list ports{};
  if (ieee1284_find_ports(&ports, 0) != E1284_OK) return 1;
  parport* port = nullptr;
  for (int i = 0; i < ports.portc; ++i) {
    if (ports.portv[i]->base_addr == 0x378) port = ports.portv[i];
  }
  int capabilities = 0;
  if (port == nullptr || ieee1284_open(port, 0, &capabilities) != E1284_OK) return 1;
  if (ieee1284_claim(port) != E1284_OK) return 1;
  const std::int64_t end = now_ns() + static_cast<std::int64_t>(seconds * 1e9);
  unsigned char pattern = 1;
  while (now_ns() < end) {
    for (int i = 0; i < 1024; ++i) {
      ieee1284_write_data(port, pattern);
      pattern = pattern == 128 ? 1 : pattern * 2;
    }
  }
  ieee1284_release(port);
  ieee1284_close(port);
  ieee1284_free_ports(&ports);
  return 0;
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
  return tmux_session::wait_until([&] { return pane.screen().at(6) == "Vitesse :" + speed; }, 20s);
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

int bench() {
  char directory_template[] = "/tmp/chaser-bench-XXXXXX";
  if (mkdtemp(directory_template) == nullptr) return 1;
  const std::string directory = directory_template;
  const std::string log = directory + "/port.log";
  const std::string output = directory + "/terminal.out";
  std::vector<row> table;

  std::printf("chaser benchmark on %s\n\n", machine().c_str());
  std::fflush(stdout);
  {
    tmux_session pane({CHASER_BINARY}, {"LD_PRELOAD=" STANDIN_LIBRARY, "IEEE1284_STANDIN_PORTS=parport0@0x378",
                                        "IEEE1284_STANDIN_LOG=" + log});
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

    // No wait: steps a second and bytes a step.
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
    const double steps_per_second = static_cast<double>(steps.size()) / ((to - from) / 1e9);
    const double no_wait_bytes = static_cast<double>(file_size(output)) / static_cast<double>(steps.size());
    table.push_back(
        {"bytes to the terminal a step, no wait", format("%.4f", no_wait_bytes), "<= 24", no_wait_bytes <= 24});

    const double peak_mb = peak_rss_kb(program) / 1024.0;
    pane.send_keys("q");
    tmux_session::wait_until([&] { return pane.exit_status().has_value(); });
    std::filesystem::remove(log);

    // The port alone, the same stand-in, the same log.
    int status = -1;
    run_command({std::filesystem::read_symlink("/proc/self/exe").string(), "--port-alone", "2"},
                {"LD_PRELOAD=" STANDIN_LIBRARY, "IEEE1284_STANDIN_PORTS=parport0@0x378", "IEEE1284_STANDIN_LOG=" + log},
                &status);
    const auto alone = write_times(log);
    const double alone_per_second =
        alone.size() < 2 ? 0 : static_cast<double>(alone.size() - 1) / ((alone.back() - alone.front()) / 1e9);
    const double ratio = alone_per_second > 0 ? steps_per_second / alone_per_second : 0;
    table.push_back({"steps a second, no wait", format("%.0f", steps_per_second), "", true});
    table.push_back({"port writes a second, the port alone", format("%.0f", alone_per_second), "", status == 0});
    table.push_back({"no wait, ratio to the port alone", format("%.2f", ratio), ">= 0.5", ratio >= 0.5});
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
  return all_hold ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--port-alone") == 0) return port_alone(std::atof(argv[2]));
  return bench();
}
