// The program's own open file of the terminal, for its output: a write
// never waits for the terminal. Of a write the terminal takes a part of,
// the rest is kept, and goes first once the terminal takes output again;
// bytes the caller can make again are not kept when it takes none of them
// (offer()).
//
// The terminal may take nothing for a long time (its output suspended, a
// stalled line): the writer then tells the program's one wait what to wait
// for, and never has it spin on a terminal that says it is ready and takes
// nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace chaser {

class terminal_writer final {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  terminal_writer() = default;
  ~terminal_writer();
  terminal_writer(const terminal_writer&) = delete;
  terminal_writer& operator=(const terminal_writer&) = delete;

  // Opens the terminal on fd again, for writing without ever waiting. Where
  // it cannot be opened again (it has no name, or its node cannot be
  // opened), writes on fd itself, whose flags the writer never changes: each
  // write then waits until the terminal takes it all, and so does the light.
  void open(int fd);
  // The file written to; -1 before open().
  int fd() const { return fd_; }

  // Writes bytes as far as the terminal takes them now, and keeps the rest;
  // while the terminal is not taking output, keeps them all after what is
  // kept.
  void write(std::string_view bytes);
  // As write(), for bytes the caller can make again: when the terminal takes
  // none of them, keeps none and returns false. Requires !pending().
  bool offer(std::string_view bytes);
  // The terminal has said it takes output, or retry_at() has come: writes
  // what is kept, as far as the terminal takes it.
  void write_pending();
  // The terminal has said it takes output, and nothing waited to be sent:
  // it is taken at its word.
  void nothing_to_send() {
    if (pending_.empty()) state_ = state::flowing;
  }
  // Whether bytes are kept: what the terminal took a part of, or what must
  // not be lost.
  bool pending() const { return !pending_.empty(); }
  // Whether the terminal is not taking output: since a write that it did
  // not take whole, until it has taken output again.
  bool blocked() const { return state_ != state::flowing; }

  // While blocked: whether the wait should watch fd() for the terminal to
  // take output, and the time to try again regardless (max() for none).
  bool waits_for_writable() const { return state_ == state::waiting; }
  time_point retry_at() const { return state_ == state::suspended ? retry_at_ : time_point::max(); }

  // How long a terminal that said it was ready and took nothing is left
  // alone before the next try.
  static constexpr std::chrono::milliseconds RETRY_INTERVAL{50};

 private:
  enum class state {
    flowing,    // the terminal takes what is written
    waiting,    // it took less: it will say when it takes output
    suspended,  // it said so and took nothing: tried at intervals
  };

  bool send(std::string_view bytes, bool keep_all);

  int fd_ = -1;
  bool own_file_ = false;
  std::string pending_;
  state state_ = state::flowing;
  time_point retry_at_{};
};

}  // namespace chaser
