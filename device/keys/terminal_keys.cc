#include "device/keys/terminal_keys.h"

#include "device/keys/key_decoder.h"

namespace chaser {
namespace {

// Whether bytes that come together after a pause are the rest of a control
// sequence: parameter or intermediate bytes first, or the final '~' alone.
bool is_rest_of_control(std::span<const unsigned char> run) {
  if (run.size() == 1) return run[0] == '~';
  return run[0] >= 0x20 && run[0] <= 0x3F;
}

}  // namespace

void terminal_keys::arrived(std::span<const unsigned char> bytes, time_point when) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  arrived_.insert(arrived_.end(), bytes.size(), when);
  // Whole keys leave pending_ at once, so that a flood of keys costs no
  // more memory than the buffer.
  decide_keys(when);
}

void terminal_keys::decide_keys(time_point now) {
  std::size_t start = 0;
  // pending_[start, run_end) came each within the patience of the byte
  // before it: the bytes a key may be made of.
  std::size_t run_end = 0;
  while (start < pending_.size()) {
    if (run_end <= start) {
      run_end = start + 1;
      while (run_end < pending_.size() && arrived_[run_end] - arrived_[run_end - 1] < ESCAPE_PATIENCE) ++run_end;
    }
    const bool more_may_come = run_end == pending_.size() && now - arrived_[run_end - 1] < ESCAPE_PATIENCE;
    const std::span<const unsigned char> run(pending_.data() + start, run_end - start);
    if (swallowing_ != open_sequence::none) {
      // A pause cuts the sequence off, what comes after it is a key; but a
      // control sequence a terminal sent in pieces goes on whatever the
      // pause: its rest comes as several bytes at once, or as its final '~'
      // alone, where a key typed comes as one byte.
      if (arrived_[start] - last_swallowed_ >= ESCAPE_PATIENCE) {
        if (swallowing_ == open_sequence::control && run.size() == 1 && more_may_come) break;
        if (swallowing_ != open_sequence::control || !is_rest_of_control(run)) {
          swallowing_ = open_sequence::none;
          continue;
        }
      }
      const std::size_t swallowed = swallow_rest(swallowing_, run, more_may_come);
      if (swallowed == 0 && swallowing_ != open_sequence::none) break;  // the end's second byte may still come
      start += swallowed;
      if (swallowed > 0) last_swallowed_ = arrived_[start - 1];
      continue;
    }
    const decoded_key key = decode_key(run, more_may_come);
    if (key.consumed == 0) break;  // the rest of the key may still come
    put(key.text);
    start += key.consumed;
    swallowing_ = key.left_open;
    last_swallowed_ = arrived_[start - 1];
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
  arrived_.erase(arrived_.begin(), arrived_.begin() + static_cast<std::ptrdiff_t>(start));
}

void terminal_keys::put(std::string key) {
  if (key.empty()) return;
  if (buffer_.size() >= BUFFER_KEYS) {
    dropped_ = true;
    return;
  }
  buffer_.push_back(std::move(key));
}

std::string terminal_keys::poll() {
  rung_ = false;
  // Most polls find nothing pending, and then the clock is not asked.
  if (!pending_.empty()) decide_keys(now_());
  if (buffer_.empty()) return {};
  std::string key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

bool terminal_keys::bell_due() {
  const bool due = dropped_ && !rung_;
  dropped_ = false;
  if (due) rung_ = true;
  return due;
}

}  // namespace chaser
