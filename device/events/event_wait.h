// The program's one wait: until a deadline on the monotonic clock, on the
// terminal's keys and hang-up and on the signals, each acted on as it comes.
//
// One thread: only the delay timer calls it, once a step. Keys are read as
// they arrive, each byte with the time it was read, into the keyboard
// buffer; signals are acted on in the order they came (outside_events.h):
// a stop has the terminal's owner give the terminal back, waits a moment at
// most for the bytes of that, then stops the program; a continue has it take the terminal again, a resize has it draw
// the whole screen again; an ending signal, or the terminal's hang-up,
// throws ended_from_outside. The terminal's output goes out as the terminal
// takes it: the light never waits for the terminal.
#pragma once

#include <time.h>

#include <chrono>
#include <utility>

#include "device/keys/terminal_keys.h"

namespace chaser {

// What the wait asks of the terminal's owner.
class terminal_events {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // When the owner's output is to be sent: once output_fd() takes output
  // again, before the wait next sleeps, at a time; any of them.
  struct output_need {
    bool when_writable = false;
    bool before_sleep = false;
    time_point at = time_point::max();  // max(): no time
  };

  // Whether the terminal's keys are read: only while the program holds the
  // terminal in the foreground.
  virtual bool reads_keys() const = 0;
  // A stop came: gives the terminal back if it is held. What it writes may
  // still be pending (output_needs()).
  virtual void give_back() = 0;
  // Stops the program by the stop signal number, and returns once it goes
  // on.
  virtual void stop(int number) = 0;
  // The program went on: takes the terminal again in the foreground, its
  // modes and the whole screen drawn again; in the background, takes
  // nothing.
  virtual void resume() = 0;
  // The terminal's size changed: the whole screen is drawn again.
  virtual void resized() = 0;
  // The file the owner writes the terminal's output to, -1 for none, and
  // what its output waits for; send_output() is called when that has come.
  virtual int output_fd() const = 0;
  virtual output_need output_needs() const = 0;
  virtual void send_output() = 0;

 protected:
  ~terminal_events() = default;
};

class event_wait final {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // terminal_fd is the terminal's input, signal_fd the read end of a pipe
  // of signal numbers that never blocks (signal_events_fd()); neither is
  // owned.
  // read_time tells the time each byte is read at.
  event_wait(int terminal_fd, int signal_fd, terminal_keys& keys, terminal_events& owner,
             terminal_keys::clock read_time = std::chrono::steady_clock::now)
      : terminal_fd_(terminal_fd),
        signal_fd_(signal_fd),
        keys_(keys),
        owner_(owner),
        read_time_(std::move(read_time)) {}
  ~event_wait();
  event_wait(const event_wait&) = delete;
  event_wait& operator=(const event_wait&) = delete;

  // Waits until deadline, reading keys, acting on signals and sending the
  // terminal's output as it is due (output_need) meanwhile; a deadline that
  // has passed looks once without waiting. One system call when nothing
  // comes. Throws ended_from_outside.
  void wait_until(time_point deadline);

  // Waits until the owner's output has gone to the terminal, for at most
  // patience, acting on signals meanwhile: for the program's last bytes.
  // Throws ended_from_outside for an ending signal.
  void finish_output(std::chrono::milliseconds patience);
  // How long the bytes that give the terminal back for a stop are waited
  // for, before the program stops all the same.
  static constexpr std::chrono::seconds GIVE_BACK_PATIENCE{1};

  // For steps that follow each other with no wait: looks at what came, as
  // wait_until() a deadline that has passed, when a signal has come, when
  // the last look found keys or when LOOK_INTERVAL has passed since it;
  // else returns at once, with no system call. A key typed is then read
  // within the interval. The clock itself is read only every
  // CLOCK_EVERY_CALLS calls (a step with no wait takes a microsecond or two,
  // the clock's read a good part of that), so the interval may be passed by
  // that many steps.
  void look_now_and_then();
  static constexpr std::chrono::milliseconds LOOK_INTERVAL{1};
  static constexpr int CLOCK_EVERY_CALLS = 16;

 private:
  // What came on the descriptors by until; the owner's output is watched
  // for taking output only when writable is asked.
  struct readiness {
    bool signals = false;
    bool keys = false;
    bool writable = false;
    bool hung_up = false;
    bool interrupted = false;  // by a signal, before the timeout
  };
  readiness wait_for(time_point until, bool writable);
  bool watch_with_epoll(bool writable);
  bool register_output();
  // Waits until the owner's output has gone or give_up has come; with
  // return_on_signal, returns true as soon as a signal comes, unread, else
  // acts on the signals that come.
  bool wait_for_output(time_point give_up, bool return_on_signal);
  void act_on_signals();
  void read_keys();

  int terminal_fd_;
  int signal_fd_;
  terminal_keys& keys_;
  terminal_events& owner_;
  terminal_keys::clock read_time_;
  time_point last_look_{};
  int calls_before_clock_ = 0;  // look_now_and_then()'s calls until it reads the clock
  bool keys_flowing_ = false;
  // The descriptors stay registered with epoll from one wait to the next,
  // which costs a wait less than poll's registering them anew; -1 before
  // the first wait, and -2 where epoll cannot watch them (poll then does).
  int epoll_fd_ = -1;
  bool epoll_reads_keys_ = false;
  int epoll_output_fd_ = -1;  // the owner's output, once registered
  bool epoll_writable_ = false;
};

}  // namespace chaser
