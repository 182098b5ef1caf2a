/*
 * Reads the monotonic clock, the /proc files and the system's description afresh at every call and
 * keeps nothing between calls. A cost over a span is therefore the difference of two readings by
 * the caller. Failed reads mostly come back as 0, the load average as -1.
 */
#include "figures.h"

#include <sys/utsname.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace chaser::bench {
namespace {

// The number after name in the first line of file that starts with name.
long long field(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // strtoll skips the blanks after the name and stops at the unit: "VmHWM:    5120 kB" gives
    // 5120.
    if (line.starts_with(name)) return std::strtoll(line.c_str() + name.size(), nullptr, 10);
  }
  return 0;
}

std::string proc(pid_t pid, const char* file) { return "/proc/" + std::to_string(pid) + "/" + file; }

}  // namespace

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t cpu_ns(pid_t pid) {
  std::ifstream file(proc(pid, "schedstat"));
  std::int64_t ns = 0;
  // Only the first number is taken, the time spent on a processor; it stays 0 when the file cannot
  // be opened.
  file >> ns;
  return ns;
}

long long write_calls(pid_t pid) { return field(proc(pid, "io"), "syscw:"); }

long peak_rss_kb(pid_t pid) { return static_cast<long>(field(proc(pid, "status"), "VmHWM:")); }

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
      // Skips the colon and the blank after it.
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname system{};
  uname(&system);
  return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores, Linux " + system.release;
}

double load_average() {
  std::ifstream file("/proc/loadavg");
  double load = -1;
  file >> load;
  // The stream is tested because a failed parse sets load to 0, which would pass for an idle
  // machine.
  return file ? load : -1;
}

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace chaser::bench
