// What the program's event loop (event_loop.h) asks of the terminal's
// owner: it sends the owner's output when it is due, tells the owner of
// stops, continues and resizes as the signals bring them, asks whether the
// owner holds the terminal, lost it to another process group or found it
// gone, and has it read the keys when the terminal's input has some.
#pragma once

#include <chrono>

namespace chaser {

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

  // The terminal's input, which the loop watches for keys and a hang-up;
  // not owned.
  virtual int input_fd() const = 0;
  // Whether the terminal's keys are read: only while the program holds the
  // terminal in the foreground.
  virtual bool reads_keys() const = 0;
  // The input has keys, or says so: reads what it has, once, into the
  // keyboard buffer, each byte with the time it was read. A read refused in
  // the background (cut short by a signal of job control, or EIO) changes
  // nothing but the owner's hold, should the terminal have gone to another
  // process group (lost_to_another_group()). False once the terminal has
  // hung up.
  virtual bool read_keys() = 0;
  // Whether another process group took the terminal from the program since
  // the last call: the program is then to stop as a read in the background
  // would stop it (SIGTTIN).
  virtual bool lost_to_another_group() = 0;
  // A stop came: gives the terminal back if it is the program's. What it
  // writes may still be pending (output_needs()).
  virtual void give_back_for_stop() = 0;
  // The program went on: takes the terminal again in the foreground, its
  // modes and the whole screen drawn again; in the background, takes
  // nothing.
  virtual void take_again() = 0;
  // Whether the terminal is gone as though it hung up: a write or a
  // setting of its modes failed with EIO, EBADF or the like. The program
  // then ends as on a hang-up.
  virtual bool gone() const = 0;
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

}  // namespace chaser
