// The keys typed on a terminal, read without ever blocking.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace chaser {

class terminal_keys final {
 public:
  // fd is the terminal's input, already in raw mode; it is not owned.
  explicit terminal_keys(int fd) : fd_(fd) {}

  // Returns the next key typed (see decode_key), or empty text when there is
  // none. Never blocks: the rest of an escape or UTF-8 sequence that has not
  // arrived yet is given ESCAPE_PATIENCE, across calls, before the sequence
  // is taken as it stands (a lone Escape is then the Escape key). Throws
  // ended_from_outside when fd has hung up or cannot be read.
  std::string poll();

  static constexpr std::chrono::milliseconds ESCAPE_PATIENCE{5};

 private:
  // Appends whatever the terminal has ready; returns at once when nothing is.
  void read_ready();

  int fd_;
  std::vector<unsigned char> pending_;  // bytes read but not decoded yet
  bool incomplete_ = false;             // pending_ starts with half a key
  std::chrono::steady_clock::time_point incomplete_since_;
};

}  // namespace chaser
