// A write to a file that may block (the shell's own file of the terminal,
// where the program cannot open the terminal again), cut short after a
// moment by a timer whose signal (WRITE_BOUND_SIGNAL) interrupts it:
// whatever the terminal does, the light and the ending signals never wait
// for it longer than that.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <cstddef>

namespace chaser {

// The signal of the timer that bounds a blocking write: the program's
// handler (route_signals(), device/events/signals.h) lets it cut the write
// short and do nothing else; sent by anyone else, it ends the program as
// any real-time signal does.
inline const int WRITE_BOUND_SIGNAL = SIGRTMAX;

class bounded_write final {
 public:
  bounded_write() = default;
  ~bounded_write();
  bounded_write(const bounded_write&) = delete;
  bounded_write& operator=(const bounded_write&) = delete;

  // Makes the timer; false where it cannot be made, or where its signal
  // has no handler that takes it (route_signals()): it would then end the
  // program.
  bool prepare();

  // Writes size bytes of data to fd, for at most twice LIMIT however late
  // the write begins: returns what write() returns, -1 with errno EINTR when
  // the limit passed before any byte was taken. Requires prepare().
  ssize_t write(int fd, const void* data, std::size_t size);
  static constexpr std::chrono::milliseconds LIMIT{10};

 private:
  timer_t timer_{};
  bool made_ = false;
};

}  // namespace chaser
