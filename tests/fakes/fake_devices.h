// Fakes of the devices for the chaser loop's tests: an 80x25 grid console
// with keys the test types, a port that records its bytes and a timer that
// records its waits without sleeping. All three append to one journal, so a
// test can check the order of what the loop does.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/console.h"
#include "device/delay_timer.h"
#include "device/parallel_port.h"
#include "device/terminal/text_grid.h"

namespace chaser::testing {

using journal = std::vector<std::string>;
using screen_rows = std::array<std::string, SCREEN_ROWS>;

class grid_console final : public console {
 public:
  explicit grid_console(journal& events) : events_(events) { shown_ = rows(); }

  void clear_screen() override {
    events_.push_back("clear");
    grid_.clear();
  }
  void move_cursor(int row, int column) override {
    events_.push_back("move " + std::to_string(row) + "," + std::to_string(column));
    grid_.move_cursor(row, column);
  }
  void write_text(std::string_view text, bool line_end) override {
    events_.push_back("text " + std::string(text));
    grid_.write_text(text, line_end);
  }
  // Shows at once: never behind at all.
  void refresh() override {
    events_.push_back("refresh");
    shown_ = rows();
  }
  std::string poll_key() override {
    events_.push_back("poll");
    if (typed_.empty()) return {};
    std::string key = typed_.front();
    typed_.pop_front();
    return key;
  }
  void give_back_terminal() override {
    events_.push_back("end");
    shown_ = rows();
  }

  void type(const std::string& key) { typed_.push_back(key); }
  // The grid as last shown on the terminal.
  const screen_rows& shown() const { return shown_; }
  screen_rows grid() const { return rows(); }
  int row() const { return grid_.row(); }
  int column() const { return grid_.column(); }

 private:
  screen_rows rows() const {
    screen_rows rows;
    for (int row = 1; row <= SCREEN_ROWS; ++row) rows[row - 1] = std::string(grid_.row_text(row));
    return rows;
  }

  journal& events_;
  text_grid grid_;
  screen_rows shown_;
  std::deque<std::string> typed_;
};

class recording_port final : public parallel_port {
 public:
  explicit recording_port(journal& events) : events_(events) {}
  void write_port(std::uint16_t port, std::uint8_t value) override {
    events_.push_back("port " + std::to_string(port) + " " + std::to_string(value));
    bytes.push_back(value);
    // A loop that never ends fails its test instead of hanging it.
    if (bytes.size() > 100'000) throw std::runtime_error("the loop does not end");
  }
  std::vector<std::uint8_t> bytes;

 private:
  journal& events_;
};

class recording_timer final : public delay_timer {
 public:
  explicit recording_timer(journal& events) : events_(events) {}
  void wait_counts(std::uint64_t counts) override {
    events_.push_back("wait " + std::to_string(counts));
    waits.push_back(counts);
    if (on_wait) on_wait(counts);
  }
  std::vector<std::uint64_t> waits;
  std::function<void(std::uint64_t)> on_wait;  // runs during each wait

 private:
  journal& events_;
};

// Pads a code-page-437 text with blanks to a whole 80-column row.
inline std::string full_row(std::string_view text) {
  std::string row(text);
  row.resize(SCREEN_COLUMNS, ' ');
  return row;
}

}  // namespace chaser::testing
