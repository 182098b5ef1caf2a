/*
 * Picks a quiet processor and ties processes to it for a while. The choice compares two readings
 * of /proc/stat taken a short wait apart; pinned then sets the affinity thread by thread, keeps
 * each former mask, and puts the masks back when it is destroyed.
 */
#include "processor.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace chaser::bench {
namespace {

// The busy time of each processor so far, in clock ticks, from its cpuN
// line of /proc/stat: all but idle and iowait.
std::map<int, std::uint64_t> busy_ticks() {
  std::map<int, std::uint64_t> busy;
  std::ifstream stat("/proc/stat");
  for (std::string line; std::getline(stat, line);) {
    // Skips the "cpu" line that sums all processors, whose fourth character is a blank, and the
    // lines that are not about processors.
    if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    int processor = 0;
    fields >> processor;
    std::uint64_t total = 0;
    std::uint64_t idle = 0;
    std::uint64_t ticks = 0;
    // user nice system idle iowait irq softirq steal: the first eight
    for (int field = 0; field < 8 && fields >> ticks; ++field) {
      total += ticks;
      // Fields count from 0, so 3 is idle and 4 is iowait: "100 0 50 800 50 0 0 0" has a total of
      // 1000, 850 of it idle, and 150 busy.
      if (field == 3 || field == 4) idle += ticks;
    }
    busy[processor] = total - idle;
  }
  return busy;
}

// The threads of process pid.
std::vector<pid_t> threads(pid_t pid) {
  std::vector<pid_t> ids;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    ids.push_back(static_cast<pid_t>(std::atoi(task.path().filename().c_str())));
  }
  return ids;
}

}  // namespace

int idlest_processor(std::chrono::milliseconds look) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  const auto before = busy_ticks();
  std::this_thread::sleep_for(look);
  const auto after = busy_ticks();
  int idlest = -1;
  std::uint64_t least = 0;
  for (const auto& [processor, busy] : after) {
    const auto was = before.find(processor);
    // Without an earlier reading there is no difference to take, and a processor outside this
    // process's own mask is not a candidate.
    if (was == before.end() || !CPU_ISSET(processor, &allowed)) continue;
    const std::uint64_t used = busy - was->second;
    // The map goes up by number and the comparison is strict, so on a tie the lowest processor
    // wins.
    if (idlest < 0 || used < least) {
      idlest = processor;
      least = used;
    }
  }
  return idlest;
}

pinned::pinned(const std::vector<pid_t>& processes, int processor) {
  cpu_set_t one;
  CPU_ZERO(&one);
  if (processor >= 0) CPU_SET(processor, &one);
  for (const pid_t process : processes) {
    const auto ids = threads(process);
    // An empty list means the process is gone or its task directory could not be read, so nothing
    // was pinned for it.
    if (ids.empty()) held_ = false;
    for (const pid_t thread : ids) {
      cpu_set_t had;
      CPU_ZERO(&had);
      // The former mask is read before the new one is set, or there would be nothing to restore. A
      // negative processor, as idlest_processor returns when it finds none, changes no thread and
      // clears held_.
      if (processor < 0 || sched_getaffinity(thread, sizeof had, &had) != 0 ||
          sched_setaffinity(thread, sizeof one, &one) != 0) {
        held_ = false;
        continue;
      }
      former_.emplace_back(thread, had);
    }
  }
}

pinned::~pinned() {
  for (const auto& [thread, had] : former_) sched_setaffinity(thread, sizeof had, &had);
}

}  // namespace chaser::bench
