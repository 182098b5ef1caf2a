#include "device/terminal_keys.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "device/key_decoder.h"
#include "device/outside_events.h"

namespace chaser {
namespace {
constexpr std::size_t READ_CHUNK = 1024;
}

void terminal_keys::read_ready() {
  for (;;) {
    // Asking how many bytes wait costs less than poll() on a terminal, and
    // fails the same way once it has hung up.
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) end_for_lost_terminal();
    if (waiting <= 0) break;
    unsigned char chunk[READ_CHUNK];
    ssize_t got;
    do {
      got = ::read(fd_, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN) break;
    // In raw mode a terminal reads no end of file: it has hung up.
    if (got <= 0) end_for_lost_terminal();
    const time_point when = now_();
    pending_.insert(pending_.end(), chunk, chunk + got);
    arrived_.insert(arrived_.end(), static_cast<std::size_t>(got), when);
    // Whole keys leave pending_ at once, so that a flood of keys costs no
    // more memory than the buffer.
    decide_keys(when);
  }
  // A key left unfinished may be decided by now. Most polls find nothing
  // pending, and then the clock is not asked.
  if (!pending_.empty()) decide_keys(now_());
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
  read_ready();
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
