// The keys typed on a terminal, kept in a keyboard buffer of the PC's size.
// The program's wait reads the terminal's bytes as they arrive and hands
// them here with the time they were read; this unit makes no system call.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "device/keys/key_decoder.h"

namespace chaser {

class terminal_keys final {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using clock = std::function<time_point()>;

  // now tells the time at which a key left unfinished is decided.
  explicit terminal_keys(clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // Takes bytes the terminal sent, read at when, and puts the whole keys
  // among what has come into the buffer, in the order typed (see
  // decode_key); keys that decode to empty text take no room. A key that
  // finds BUFFER_KEYS waiting is dropped.
  void arrived(std::span<const unsigned char> bytes, time_point when);

  // Takes the oldest key out of the buffer, or returns empty text when none
  // waits; a key left unfinished whose patience has passed is decided first.
  std::string poll();

  // Whether a key was dropped since this was last asked, at most once
  // between two polls: the caller rings the bell when it is.
  bool bell_due();

  // The bytes of one key come each within ESCAPE_PATIENCE of the one before
  // it, as a terminal sends them: the escape delay, as curses calls it. A byte that comes later starts a key of
  // its own (so Escape, then q a moment later, are two keys); a key left
  // unfinished is taken as it stands once its patience has passed. A
  // sequence longer than the decoder looks at (MAX_SEQUENCE_BYTES) is
  // swallowed to its end as its bytes come, none of them kept.
  static constexpr std::chrono::milliseconds ESCAPE_PATIENCE{5};
  // The PC's keyboard buffer holds 15 keys.
  static constexpr std::size_t BUFFER_KEYS = 15;

 private:
  // Moves the keys that are decided by now from pending_ into the buffer.
  void decide_keys(time_point now);
  void put(std::string key);

  clock now_;
  // Bytes read, not yet a whole key: once the keys are decided, at most
  // MAX_SEQUENCE_BYTES of a key still coming.
  std::vector<unsigned char> pending_;
  std::vector<time_point> arrived_;  // when each of pending_ was read
  // The sequence being swallowed, and when its last byte came.
  open_sequence swallowing_ = open_sequence::none;
  time_point last_swallowed_{};
  std::deque<std::string> buffer_;
  bool dropped_ = false;  // a key was dropped since bell_due() was asked
  bool rung_ = false;     // the bell was due once since the last poll
};

}  // namespace chaser
