// The program's one wait, its event loop: until a deadline on the monotonic
// clock, on the terminal's keys and hang-up and on the signals (signals.h),
// each acted on as it comes.
//
// One thread: only the delay timer calls it, once a step, and the program
// once at its end. Keys are read as they arrive, each byte with the time it
// was read, into the keyboard buffer; signals are acted on a batch at a
// time, in the order they came: a stop the kernel would not drop
// (job_control.h) has the terminal's owner give the terminal back, its
// bytes waited for, and then the program stop; a continue has the owner
// take the terminal again, a resize has it draw the whole screen again; an
// ending signal, or the terminal's hang-up, throws ended_from_outside. A
// terminal another process group took from the owner stops the program as
// SIGTTIN would. The terminal's output goes out as the terminal takes it:
// the light never waits for the terminal. A read of the terminal is never
// retried in a loop: one that is refused goes back to this wait.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "device/events/event_poller.h"
#include "device/events/signals.h"
#include "device/keys/terminal_keys.h"
#include "device/terminal/terminal_events.h"

namespace chaser {

class event_wait final {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using process_stop = std::function<void(int number)>;

  // terminal_fd is the terminal's input, signal_fd the read end of a pipe
  // of signal numbers that never blocks (signal_events_fd()); neither is
  // owned. read_time tells the time each byte is read at, stop stops the
  // program by a stop signal's number and returns once it goes on.
  event_wait(int terminal_fd, int signal_fd, terminal_keys& keys, terminal_events& owner,
             terminal_keys::clock read_time = std::chrono::steady_clock::now, process_stop stop = stop_process)
      : terminal_fd_(terminal_fd),
        signal_fd_(signal_fd),
        keys_(keys),
        owner_(owner),
        read_time_(std::move(read_time)),
        stop_(std::move(stop)),
        poller_(signal_fd, terminal_fd) {}
  event_wait(const event_wait&) = delete;
  event_wait& operator=(const event_wait&) = delete;

  // Makes what the wait needs, before the first wait: 0 on success, else
  // the errno of the failure. Without it the program could not wait for its
  // signals, and must not start.
  int prepare() { return poller_.prepare(); }

  // Waits until deadline, reading keys, acting on signals and sending the
  // terminal's output as it is due (output_need) meanwhile; a deadline that
  // has passed looks once without waiting. One system call when nothing
  // comes. Throws ended_from_outside.
  void wait_until(time_point deadline);

  // Waits until the owner's output has gone to the terminal, for at most
  // patience, acting on signals meanwhile: for the program's last bytes. A
  // hang-up ends the wait: no one takes the output any more. Throws
  // ended_from_outside for an ending signal.
  void finish_output(std::chrono::milliseconds patience);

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

  // How long the bytes that give the terminal back for a stop are waited
  // for, before the program stops all the same.
  static constexpr std::chrono::seconds GIVE_BACK_PATIENCE{1};

 private:
  // What a wait is for: the steps of the light, to a deadline; or the
  // owner's output, until it has all gone or the deadline, returning as
  // soon as a signal comes when return_on_signal (it is left unread).
  struct purpose {
    bool until_output_gone = false;
    bool return_on_signal = false;
  };
  // The one loop every wait goes through; returns whether a signal
  // returned it (return_on_signal).
  bool wait(time_point deadline, purpose what);
  // Reads every batch of signals and acts on it, and on a terminal the
  // owner lost, until the pipe is empty and no stop is due: a stop waits
  // for the owner's give-back, for GIVE_BACK_PATIENCE at most, and a signal
  // that comes meanwhile is read first (an ending one ends the program, a
  // continue calls the stop off). stop_due is a stop already due.
  void act_on_signals(int stop_due = 0);
  // SIGTTIN when the owner lost the terminal to another process group
  // since last asked, and a read in the background would stop the program
  // now; else 0.
  int stop_for_taken_terminal();
  // Sending the output or reading the keys may have found the terminal
  // another's: then the signals are acted on with that stop due, as
  // SIGTTIN would stop the program, and this returns true.
  bool stopped_for_taken_terminal(purpose what);
  void read_keys();

  int terminal_fd_;
  int signal_fd_;
  terminal_keys& keys_;
  terminal_events& owner_;
  terminal_keys::clock read_time_;
  process_stop stop_;
  event_poller poller_;
  time_point last_look_{};
  int calls_before_clock_ = 0;  // look_now_and_then()'s calls until it reads the clock
  bool keys_flowing_ = false;
};

}  // namespace chaser
