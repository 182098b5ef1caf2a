// The program's own open file of the terminal, for its output: a write
// never waits for the terminal (terminal_output.h).
//
// The terminal may take nothing for a long time (its output suspended, a
// stalled line, the program in the background with tostop): the writer
// then tells the program's event loop what to wait for, and never has it spin
// on a terminal that says it is ready and takes nothing. A write cut short
// by a signal is not retried: it goes back to the wait with the rest kept.
// A write that fails for another reason (EIO, EBADF) ends the writing: the
// terminal is gone (failure()), and the program ends as on a hang-up.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "device/terminal/bounded_write.h"
#include "device/terminal/terminal_output.h"

namespace chaser {

class terminal_writer final : public terminal_output {
 public:
  terminal_writer() = default;
  ~terminal_writer();
  terminal_writer(const terminal_writer&) = delete;
  terminal_writer& operator=(const terminal_writer&) = delete;

  // Opens the terminal on fd again, for writing without ever waiting. Where
  // it cannot be opened again (it has no name, its node is another user's,
  // no file is left under the limit), writes on fd itself, whose flags the
  // writer never changes: each write is then cut short after
  // bounded_write::LIMIT, or, where the timer cannot be made, made only
  // when the terminal says it takes output.
  void open(int fd) override;
  int fd() const override { return fd_; }
  bool may_block() const override { return file_ == file::bounded || file_ == file::when_writable; }

  void write(std::string_view bytes) override;
  bool offer(std::string_view bytes) override;
  void write_pending() override;
  void nothing_to_send() override {
    if (pending_.empty() && state_ != state::failed) state_ = state::flowing;
  }
  void drop_pending() override { pending_.clear(); }
  bool pending() const override { return !pending_.empty(); }
  bool blocked() const override { return state_ != state::flowing; }
  bool waits_for_writable() const override { return state_ == state::waiting; }
  time_point retry_at() const override { return state_ == state::suspended ? retry_at_ : time_point::max(); }
  int failure() const override { return failure_; }

  // How long a terminal that said it was ready and took nothing is left
  // alone before the next try.
  static constexpr std::chrono::milliseconds RETRY_INTERVAL{50};

 private:
  enum class state {
    flowing,    // the terminal takes what is written
    waiting,    // it took less: it will say when it takes output
    suspended,  // it said so and took nothing: tried at intervals
    failed,     // a write failed as on a terminal gone: nothing is tried again
  };
  // How the file is written.
  enum class file {
    none,          // before open()
    own,           // the program's own, that never blocks
    bounded,       // the shared one, each write cut short by a timer
    when_writable  // the shared one, written only when it says it takes output
  };

  // Writes as much of bytes as the terminal takes now, once, and returns
  // how much; the state follows what it took.
  std::size_t send(std::string_view bytes);
  ssize_t write_once(std::string_view bytes);

  int fd_ = -1;
  file file_ = file::none;
  bounded_write bound_;
  std::string pending_;  // taken in part or not at all, in order
  state state_ = state::flowing;
  time_point retry_at_{};
  int failure_ = 0;
};

}  // namespace chaser
