// A fake of the terminal's output for the tests of its owner: it records
// what it is given, and takes all of it or, when told, none, or at most so
// many bytes a write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/terminal/terminal_output.h"

namespace chaser::testing {

class recording_output final : public terminal_output {
 public:
  // fd is what fd() tells: the terminal whose size is asked.
  explicit recording_output(int fd) : fd_(fd) {}

  void open(int) override {}
  int fd() const override { return fd_; }
  bool may_block() const override { return false; }
  void write(std::string_view bytes) override {
    if (takes_nothing) {
      pending_.append(bytes);
      blocked_ = true;
      return;
    }
    sent.emplace_back(bytes);
  }
  // As a terminal's file, an offer is written whatever is kept.
  bool offer(std::string_view bytes) override {
    if (takes_nothing) {
      blocked_ = true;
      return false;
    }
    const std::size_t taken = std::min(bytes.size(), takes_at_most);
    sent.emplace_back(bytes.substr(0, taken));
    pending_.assign(bytes.substr(taken));
    blocked_ = !pending_.empty();
    return true;
  }
  void write_pending() override {
    if (takes_nothing || pending_.empty()) return;
    const std::size_t taken = std::min(pending_.size(), takes_at_most);
    sent.push_back(pending_.substr(0, taken));
    pending_.erase(0, taken);
    blocked_ = !pending_.empty();
  }
  void nothing_to_send() override {
    if (!takes_nothing) blocked_ = false;
  }
  void drop_pending() override { pending_.clear(); }
  bool pending() const override { return !pending_.empty(); }
  bool blocked() const override { return blocked_; }
  bool waits_for_writable() const override { return blocked_; }
  time_point retry_at() const override { return time_point::max(); }
  int failure() const override { return 0; }

  bool takes_nothing = false;
  std::size_t takes_at_most = SIZE_MAX;
  std::vector<std::string> sent;  // each write and offer taken

 private:
  int fd_;
  std::string pending_;
  bool blocked_ = false;
};

}  // namespace chaser::testing
