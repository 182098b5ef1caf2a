#include "device/events/job_control.h"

#include <unistd.h>

#include <csignal>
#include <span>
#include <vector>

#include "device/events/process_places.h"
#include "device/events/signal_routing.h"

namespace chaser {

bool process_group_is_orphaned() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  if (session < 0) return false;
  // The program's own parent, a shell as a rule, is looked at first: every
  // process of the machine is read only when it cannot continue the group.
  const process_place self{getpid(), 'R', getppid(), group, session};
  if (!group_is_orphaned(group, session, std::span(&self, 1), place_in_proc)) return false;
  if (access("/proc/self/stat", R_OK) != 0) return false;  // /proc does not tell
  const std::vector<process_place> others = group_members_in_proc(group);
  return group_is_orphaned(group, session, others, place_in_proc);
}

bool stop_would_be_ignored() { return signals_routed() && process_group_is_orphaned(); }

void stop_by(int number) {
  // Giving the terminal back takes a moment, in which a continue may come.
  if (continued_since_read()) return;
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  struct sigaction routed {};
  sigaction(number, &stop_default, &routed);
  // The program stops before raise() returns, and goes on once continued;
  // where the kernel drops the stop, raise() returns at once.
  raise(number);
  sigaction(number, &routed, nullptr);
}

}  // namespace chaser
