#include "device/keys/terminal_keys.h"

#include "device/keys/key_decoder.h"

namespace chaser {

void terminal_keys::arrived(std::span<const unsigned char> bytes, time_point when) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  arrived_.insert(arrived_.end(), bytes.size(), when);
  // Whole keys leave pending_ at once, so that a flood of keys costs no
  // more memory than the buffer.
  decide_keys(when);
}

void terminal_keys::decide_keys(time_point now) {
  std::size_t start = 0;
  while (start < pending_.size()) {
    const time_point first = arrived_[start];
    // The bytes that came soon enough after the key's first to belong to it.
    std::size_t end = start + 1;
    while (end < pending_.size() && arrived_[end] - first < ESCAPE_PATIENCE) ++end;
    const bool more_may_come = end == pending_.size() && now - first < ESCAPE_PATIENCE;
    const std::span<const unsigned char> bytes(pending_.data() + start, end - start);
    const decoded_key key = decode_key(bytes, more_may_come);
    if (key.consumed == 0) break;  // the rest of the key may still come
    put(key.text);
    start += key.consumed;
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
