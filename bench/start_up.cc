#include "start_up.h"

#include <chrono>

#include "figures.h"
#include "pty_run.h"
#include "session.h"

namespace chaser::bench {

double start_up_ms() {
  const std::int64_t started = now_ns();
  testing::pty_run program({CHASER_BINARY}, standin_environment(""));
  // The screen is drawn from the top down: its last text row ends it.
  if (program.pid() == 0 || !program.read_until("Dorvenlac)", std::chrono::seconds(5))) return -1;
  return static_cast<double>(now_ns() - started) / 1e6;
}

}  // namespace chaser::bench
