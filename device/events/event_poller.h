// The system call in which the program's event loop sleeps:
// it watches the self-pipe of signal numbers, the terminal's input and the
// terminal's output, until a time. epoll keeps the descriptors registered
// from one wait to the next, where ppoll registers them anew at every wait;
// where the kernel has no epoll_pwait2 (before Linux 5.11) or no epoll at
// all, or refuses them (a filter of system calls), ppoll does the same.
//
// What epoll buys, as make bench measured both on a 15-core machine shared
// with other work (load 3 to 8), two runs each: at 100 counts a step costs
// 1.04 and 1.04 times the floor loop's processor time with epoll, 1.14 and
// 1.07 with ppoll alone (the goal then <= 1.15); with no wait, the steps a second
// are 0.82 and 0.81 of the port alone with epoll, 0.80 and 0.79 with ppoll
// alone (the goal then >= 0.8).
#pragma once

#include <time.h>

#include <chrono>
#include <optional>

namespace chaser {

class event_poller final {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // signal_fd and terminal_fd are not owned.
  event_poller(int signal_fd, int terminal_fd) : signal_fd_(signal_fd), terminal_fd_(terminal_fd) {}
  ~event_poller();
  event_poller(const event_poller&) = delete;
  event_poller& operator=(const event_poller&) = delete;

  // Makes what the waits need: 0 on success, else the errno of the failure
  // (EMFILE under a tight limit of open files, ENOMEM). A kernel without
  // epoll, or one that refuses it (ENOSYS, EPERM, EINVAL), is no failure:
  // ppoll then waits, and the refusal is logged (call_log.h). Sets the least
  // timer slack of the kernel for the program's thread.
  int prepare();
  // Whether ppoll waits in place of epoll.
  bool falls_back() const { return epoll_fd_ < 0; }

  // What to watch besides the signals: the terminal's keys, and output_fd
  // (-1 for none) for a hang-up, and for taking output when writable.
  struct watch {
    bool keys = false;
    int output_fd = -1;
    bool writable = false;
  };
  struct readiness {
    bool signals = false;
    bool keys = false;
    bool writable = false;
    bool hung_up = false;      // the terminal or its output, watched for keys or not
    bool interrupted = false;  // by a signal, before anything came
  };
  // Waits until something watched comes or until passes; a time that has
  // passed looks without sleeping. epoll missing or refused (ENOSYS, EPERM,
  // EINVAL) has ppoll wait from then on. Throws std::system_error on any
  // other failure than an interruption (EBADF, ENOMEM).
  readiness wait(time_point until, watch what);

 private:
  // Nothing where epoll_pwait2 is missing or refused.
  std::optional<readiness> wait_with_epoll(const timespec& timeout, watch what);
  readiness wait_with_ppoll(const timespec& timeout, watch what);
  // Brings the registrations up to what, with as few calls as changed;
  // false where epoll cannot watch a descriptor.
  bool register_watch(watch what);
  bool modify(int fd, unsigned events, int op);

  int signal_fd_;
  int terminal_fd_;
  int epoll_fd_ = -1;  // -1 before prepare(), and where ppoll waits
  watch registered_{};
};

}  // namespace chaser
