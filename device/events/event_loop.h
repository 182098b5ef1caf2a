// The program's event loop: it waits until a deadline on the monotonic
// clock, on the terminal's keys, output and hang-up and on the signals
// (signals.h), and hands each readiness to a function of its own, as it
// comes:
//
//   signals   -> on_signals(): an ending one throws ended_from_outside, a
//                stop the kernel would not drop (job_control.h) stops the
//                program (stop_program()), a continue has the terminal's
//                owner take the terminal again, a resize has it draw the
//                whole screen again;
//   keys      -> on_keys(): the owner reads them into the keyboard buffer;
//   writable  -> on_writable(): the owner sends what waited;
//   hang-up   -> on_hang_up(): throws ended_from_outside (SIGHUP), as does
//                a terminal the owner found gone.
//
// Two jobs are loops of their own beside it, each waiting on the output
// alone: a stop's give-back (stop_program(): the owner gives the terminal
// back, its bytes go out, then the program stops) and the last output
// (finish_output()). A terminal another process group took from the owner
// stops the program as SIGTTIN would. The light never waits for the
// terminal, and a read of the terminal is never retried in a loop: one
// that is refused goes back to the wait.
//
// One thread: only the delay timer calls it, once a step, and the program
// once at its end.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "device/events/event_poller.h"
#include "device/events/signals.h"
#include "device/terminal/terminal_events.h"

namespace chaser {

class event_loop final {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using process_stop = std::function<void(int number)>;

  // signal_fd is the read end of a pipe of signal numbers that never
  // blocks (signal_events_fd()), owner the terminal's; neither is owned.
  // stop stops the program by a stop signal's number and returns once it
  // goes on.
  event_loop(int signal_fd, terminal_events& owner, process_stop stop = stop_process)
      : signal_fd_(signal_fd), owner_(owner), stop_(std::move(stop)), poller_(signal_fd, owner.input_fd()) {}
  event_loop(const event_loop&) = delete;
  event_loop& operator=(const event_loop&) = delete;

  // Makes what the loop needs, before the first wait: 0 on success, else
  // the errno of the failure. Without it the program could not wait for its
  // signals, and must not start.
  int prepare() { return poller_.prepare(); }

  // Waits until deadline, dispatching what comes and sending the
  // terminal's output as it is due (output_need) meanwhile; a deadline that
  // has passed looks once without waiting. One system call when nothing
  // comes. Throws ended_from_outside.
  void wait_until(time_point deadline);

  // Lets the owner's last output out, for at most patience, acting on
  // signals meanwhile. A hang-up or a terminal gone ends it: no one takes
  // the output any more. Throws ended_from_outside for an ending signal.
  void finish_output(std::chrono::milliseconds patience);

  // For steps that follow each other with no wait: does what
  // wait_until() a deadline that has passed does, when a signal has come,
  // when the last look found keys or when LOOK_INTERVAL has passed since
  // it; else returns at once, with no system call. A key typed is then
  // read within the interval. The clock itself is read only every
  // CLOCK_EVERY_CALLS calls (a step with no wait takes a microsecond or two,
  // the clock's read a good part of that), so the interval may be passed by
  // that many steps.
  void look_between_steps();
  static constexpr std::chrono::milliseconds LOOK_INTERVAL{1};
  static constexpr int CLOCK_EVERY_CALLS = 16;

  // How long the bytes that give the terminal back for a stop are waited
  // for, before the program stops all the same.
  static constexpr std::chrono::seconds GIVE_BACK_PATIENCE{1};

 private:
  // The readinesses, one function each.
  void on_signals();
  void on_keys() {
    if (!owner_.read_keys()) on_hang_up();
  }
  void on_writable() { owner_.send_output(); }
  [[noreturn]] void on_hang_up() { throw ended_from_outside{SIGHUP}; }

  // Sends the output that waits for a time, or for the loop to sleep
  // (sleeping says whether it is about to).
  void send_due_output(time_point now, bool sleeping);
  // After the owner has written or read: a terminal gone ends the program,
  // one another process group took stops it.
  void check_terminal();
  // Reads every batch of signals that waits and acts on what each asks but
  // a stop; returns the stop then due (stop, the one due before, unless a
  // continue came after it; SIGTTIN for a terminal lost to another process
  // group), 0 for none.
  int take_signals(int stop);
  // SIGTTIN when the owner lost the terminal to another process group
  // since last asked, and a read in the background would stop the program
  // now; else 0.
  int stop_for_lost_terminal();
  // Stops the program by stop, a stop signal's number, and any that comes
  // due before it goes on: the owner gives the terminal back, its bytes are
  // let out (let_out_give_back()), then the program stops. Returns once
  // no stop is due.
  void stop_program(int stop);
  // Lets the give-back's bytes out, for GIVE_BACK_PATIENCE at most; false
  // as soon as a signal comes (left unread for take_signals()).
  bool let_out_give_back();
  // What a wait on the output alone ended by.
  enum class output_end { gone, signal, deadline, hung_up };
  output_end let_output_out(time_point deadline);

  int signal_fd_;
  terminal_events& owner_;
  process_stop stop_;
  event_poller poller_;
  time_point last_look_{};
  int calls_before_clock_ = 0;  // look_between_steps()'s calls until it reads the clock
  bool keys_flowing_ = false;
};

}  // namespace chaser
