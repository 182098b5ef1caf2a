/*
 * Divides the processor time a process used during a window by the steps its log shows for it.
 */
#include "turns.h"

#include "figures.h"
#include "steps.h"

namespace chaser::bench {

double us_a_step(pid_t pid, const std::string& log, std::chrono::milliseconds window) {
  const std::int64_t from = now_ns();
  const std::int64_t cpu_before = cpu_ns(pid);
  std::this_thread::sleep_for(window);
  const std::int64_t cpu = cpu_ns(pid) - cpu_before;
  const auto steps = steps_between(log, from, now_ns()).size();
  // 1,500,000 ns over 100 steps gives 15 us.
  return steps == 0 ? 0 : static_cast<double>(cpu) / 1e3 / static_cast<double>(steps);
}

}  // namespace chaser::bench
