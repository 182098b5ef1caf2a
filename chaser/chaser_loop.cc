#include "chaser/chaser_loop.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "chaser/constants.h"
#include "chaser/number_text.h"
#include "chaser/screen_texts.h"

namespace chaser {
namespace {

void draw_fixed_rows(console& screen) {
  for (const auto& fixed : FIXED_ROWS) {
    screen.move_cursor(fixed.row, 1);
    screen.write_text(fixed.text, true);
  }
}

// A row that shows a value after its label: the label is drawn once, and
// the value's text again only when the value changed, since the screen
// keeps what was drawn; blanks after it cover what is left of a longer
// text before. The runs of the last CACHED values, each its text then
// LIVE_ROW_END, are kept: with no wait the value row shows the light's
// eight values over and over, a step is a microsecond or so, and making a
// text again a good part of it. A run goes to the screen in one write, and
// more blanks after it where the text before was longer still.
class live_row {
 public:
  live_row(int row, std::string_view label) : row_(row), label_(label) {}
  void draw(console& screen, float value) {
    if (drawn_ && value == shown_) return;
    if (!drawn_) {
      screen.move_cursor(row_, 1);
      screen.write_text(label_, false);
    } else {
      screen.move_cursor(row_, static_cast<int>(label_.size()) + 1);
    }
    const run& shown = run_of(value);
    const std::size_t cover = shown_length_ > shown.text_length ? shown_length_ - shown.text_length : 0;
    const bool covered = cover <= LIVE_ROW_END.size();
    screen.write_text(shown.bytes, covered);
    if (!covered) screen.write_text(BLANKS.substr(0, cover - LIVE_ROW_END.size()), true);
    shown_ = value;
    shown_length_ = shown.text_length;
    drawn_ = true;
  }

 private:
  static constexpr std::size_t CACHED = 8;
  static constexpr std::string_view BLANKS = "                                        ";
  // A value's text, then LIVE_ROW_END.
  struct run {
    float value = 0;
    std::size_t text_length = 0;
    std::string bytes;
  };
  run& run_of(float value) {
    for (auto& cached : cache_) {
      if (!cached.bytes.empty() && cached.value == value) return cached;
    }
    auto& slot = cache_[next_slot_];
    next_slot_ = (next_slot_ + 1) % CACHED;
    slot.value = value;
    slot.bytes = number_text(value);
    slot.text_length = slot.bytes.size();
    slot.bytes += LIVE_ROW_END;
    return slot;
  }

  int row_;
  std::string_view label_;
  float shown_ = 0;
  std::size_t shown_length_ = 0;
  bool drawn_ = false;
  std::array<run, CACHED> cache_{};
  std::size_t next_slot_ = 0;
};

// The pattern as the port takes it: the low byte of its 16-bit integer.
std::uint8_t port_byte(float pattern) { return static_cast<std::uint8_t>(static_cast<std::int16_t>(pattern) & 0xFF); }

}  // namespace

std::uint64_t wait_counts_for(float limit) {
  if (!(limit >= 1)) return 0;  // also a NaN limit, as the counter's test fails
  // A single-precision counter would stall at 2^24; the count goes on in a
  // wider integer.
  constexpr float CEILING = 18446744073709551616.0f;  // 2^64
  if (limit >= CEILING) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(limit);  // limits are whole numbers
}

int run_chaser(console& screen, parallel_port& port, delay_timer& timer) {
  screen.clear_screen();
  port.write_port(PARALLEL_DATA_PORT, START_UP_BYTE);
  float delay_count = INITIAL_DELAY_COUNT;
  draw_fixed_rows(screen);
  live_row value_row(VALUE_ROW, VALUE_LABEL);
  live_row speed_row(SPEED_ROW, SPEED_LABEL);

  for (;;) {
    float pattern = FIRST_PATTERN;
    for (;;) {
      value_row.draw(screen, pattern);
      speed_row.draw(screen, delay_count);
      port.write_port(PARALLEL_DATA_PORT, port_byte(pattern));
      screen.refresh();
      timer.wait_counts(wait_counts_for(delay_count));

      pattern = pattern * PATTERN_FACTOR;
      if (pattern > LAST_PATTERN) break;  // no key is read after D7

      const std::string key = screen.poll_key();
      if (key == "q" || key == "Q") {
        screen.clear_screen();
        screen.give_back_terminal();
        return 0;
      }
      if (key == "+") delay_count = delay_count + FASTER_STEP;
      if (key == "-") delay_count = delay_count + SLOWER_STEP;
    }
  }
}

}  // namespace chaser
