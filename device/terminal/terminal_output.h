// Where the terminal's owner sends its bytes (terminal_writer.h is the
// real one): a write never waits for the terminal. Of a write the terminal
// takes a part of, the rest is kept, and goes first once the terminal takes
// output again; bytes the caller can make again are not kept when it takes
// none of them (offer()).
#pragma once

#include <chrono>
#include <string_view>

namespace chaser {

class terminal_output {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // Opens the terminal on fd for output; a second call changes nothing.
  virtual void open(int fd) = 0;
  // The file written to; -1 before open().
  virtual int fd() const = 0;
  // Whether a write of fd() itself may wait for the terminal (the shell's
  // own file of it): then only this output's writes are bounded.
  virtual bool may_block() const = 0;

  // Writes bytes as far as the terminal takes them now, and keeps the rest;
  // while the terminal is not taking output, keeps them all after what is
  // kept.
  virtual void write(std::string_view bytes) = 0;
  // As write(), for bytes the caller can make again: when the terminal takes
  // none of them, keeps none and returns false. Requires !pending().
  virtual bool offer(std::string_view bytes) = 0;
  // The terminal has said it takes output, or retry_at() has come: writes
  // what is kept, as far as the terminal takes it.
  virtual void write_pending() = 0;
  // The terminal has said it takes output, and nothing waited to be sent:
  // it is taken at its word.
  virtual void nothing_to_send() = 0;
  // Forgets what is kept: the terminal is no longer the program's to write.
  virtual void drop_pending() = 0;
  // Whether bytes are kept.
  virtual bool pending() const = 0;
  // Whether the terminal is not taking output: since a write that it did
  // not take whole, until it has taken output again.
  virtual bool blocked() const = 0;
  // While blocked: whether the wait should watch fd() for the terminal to
  // take output, and the time to try again regardless (max() for none).
  virtual bool waits_for_writable() const = 0;
  virtual time_point retry_at() const = 0;
  // The errno of a write that failed otherwise than for want of room
  // (EAGAIN) or a signal (EINTR), as on a terminal that is gone (EIO,
  // EBADF); 0 while none has. From then on nothing is written.
  virtual int failure() const = 0;

 protected:
  ~terminal_output() = default;
};

}  // namespace chaser
