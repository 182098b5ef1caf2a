#include "floor.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "floor_port.h"

namespace chaser::bench {
namespace {

constexpr std::int64_t NS_PER_S = 1'000'000'000;
constexpr std::int64_t STEP_NS = 100 * 50'000;  // 100 counts of 50 us

// The value row's change from the previous pattern to each pattern, as
// ncurses sends it with the cursor left after the previous value (at row
// 5, column 27): back over what differs, then the new digits.
constexpr std::string_view CHANGES[8] = {
    "\b\b  ",    // 128 -> 1
    "\b\b\b2",   // 1 -> 2, the cursor after the blanks
    "\b4",   "\b8", "\b16", "\b\b32", "\b\b64", "\b\b128",
};

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

}  // namespace

void run_floor(std::int64_t first_step_ns) {
  floor_port port;
  if (!port.claimed()) std::exit(1);
  // The screen as a step finds it: the value row showing 128.
  constexpr std::string_view START = "\033[H\033[2J\033[5;27H128";
  if (write(STDOUT_FILENO, START.data(), START.size()) < 0) std::exit(1);

  // One step before the first deadline: the loop adds a step first.
  const std::int64_t before_first = (first_step_ns != 0 ? first_step_ns : now_ns() + STEP_NS) - STEP_NS;
  timespec deadline{static_cast<time_t>(before_first / NS_PER_S), static_cast<long>(before_first % NS_PER_S)};
  for (unsigned step = 0;; step = (step + 1) % 8) {
    deadline.tv_nsec += STEP_NS;
    if (deadline.tv_nsec >= NS_PER_S) {
      deadline.tv_nsec -= NS_PER_S;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    int waiting = 0;
    ioctl(STDIN_FILENO, FIONREAD, &waiting);
    port.write(static_cast<unsigned char>(1u << step));
    if (write(STDOUT_FILENO, CHANGES[step].data(), CHANGES[step].size()) < 0) std::exit(1);
  }
}

int run_port_alone(double seconds) {
  floor_port port;
  if (!port.claimed()) return 1;
  const std::int64_t end = now_ns() + static_cast<std::int64_t>(seconds * 1e9);
  unsigned step = 0;
  while (now_ns() < end) {
    for (int i = 0; i < 1024; ++i) {
      port.write(static_cast<unsigned char>(1u << step));
      step = (step + 1) % 8;
    }
  }
  return 0;
}

}  // namespace chaser::bench
