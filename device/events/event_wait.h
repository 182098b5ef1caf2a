// The program's one wait: until a deadline on the monotonic clock, on the
// terminal's keys and hang-up and on the signals, each acted on as it comes.
//
// One thread: only the delay timer calls it, once a step, and the program
// once at its end. Keys are read as they arrive, each byte with the time it
// was read, into the keyboard buffer; signals are acted on in the order
// they came (signal_actions.h): a stop has the terminal's owner give the
// terminal back and the program stop, a continue has the owner take the
// terminal again, a resize has it draw the whole screen again; an ending
// signal, or the terminal's hang-up, throws ended_from_outside. The
// terminal's output goes out as the terminal takes it: the light never
// waits for the terminal. A read of the terminal is never retried in a
// loop: one that is refused goes back to this wait.
#pragma once

#include <chrono>
#include <utility>

#include "device/events/event_poller.h"
#include "device/events/terminal_events.h"
#include "device/keys/terminal_keys.h"

namespace chaser {

class event_wait final {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // terminal_fd is the terminal's input, signal_fd the read end of a pipe
  // of signal numbers that never blocks (signal_events_fd()); neither is
  // owned. read_time tells the time each byte is read at.
  event_wait(int terminal_fd, int signal_fd, terminal_keys& keys, terminal_events& owner,
             terminal_keys::clock read_time = std::chrono::steady_clock::now)
      : terminal_fd_(terminal_fd),
        signal_fd_(signal_fd),
        keys_(keys),
        owner_(owner),
        read_time_(std::move(read_time)),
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
  // Waits for the owner's output for the give-back of a stop: true when a
  // signal came meanwhile, unread.
  bool give_back_output(time_point give_up) { return wait(give_up, {true, true}); }
  void read_keys();

  int terminal_fd_;
  int signal_fd_;
  terminal_keys& keys_;
  terminal_events& owner_;
  terminal_keys::clock read_time_;
  event_poller poller_;
  time_point last_look_{};
  int calls_before_clock_ = 0;  // look_now_and_then()'s calls until it reads the clock
  bool keys_flowing_ = false;
};

}  // namespace chaser
