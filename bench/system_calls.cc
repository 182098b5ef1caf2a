#include "system_calls.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "figures.h"
#include "steps.h"
#include "tmux_session.h"

namespace chaser::bench {
namespace {

// The calls column of the total row of strace -c's summary, or nothing.
std::optional<long long> total_calls(const std::string& summary) {
  std::ifstream file(summary);
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // % time, seconds, usecs/call, calls, [errors,] total
    if (words.size() >= 5 && words.back() == "total") return std::stoll(words[3]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> system_calls_a_step(pid_t pid, const std::string& log, std::chrono::seconds window) {
  char name[] = "/tmp/chaser-strace-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return std::nullopt;
  close(fd);
  const std::string summary = name;
  // strace detaches on SIGINT and writes its summary.
  int status = -1;
  const std::int64_t from = now_ns();
  testing::run_command({"timeout", "-s", "INT", std::to_string(window.count()), "strace", "-c", "-o", summary, "-p",
                        std::to_string(pid)},
                       {}, &status);
  const std::int64_t to = now_ns();
  const auto calls = total_calls(summary);
  unlink(summary.c_str());
  const auto steps = steps_between(log, from, to).size();
  if (!calls || steps == 0) return std::nullopt;
  return static_cast<double>(*calls) / static_cast<double>(steps);
}

}  // namespace chaser::bench
