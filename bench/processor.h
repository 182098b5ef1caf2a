// The one processor on which the bench runs two processes side by side: its
// choice, and the processes pinned to it.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <chrono>
#include <utility>
#include <vector>

namespace chaser::bench {

// Of the processors this process may run on, the one that was the idlest
// over the look, as /proc/stat counts their time; -1 when that cannot be
// read.
int idlest_processor(std::chrono::milliseconds look);

// Every thread of the given processes pinned to one processor while this
// lives; each thread gets back the processors it had when it ends.
class pinned final {
 public:
  pinned(const std::vector<pid_t>& processes, int processor);
  ~pinned();
  pinned(const pinned&) = delete;
  pinned& operator=(const pinned&) = delete;

  // Whether every thread of every process was pinned.
  bool held() const { return held_; }

 private:
  std::vector<std::pair<pid_t, cpu_set_t>> former_;  // each pinned thread and what it had
  bool held_ = true;
};

}  // namespace chaser::bench
