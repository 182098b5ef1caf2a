#include "device/terminal_keys.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "device/key_decoder.h"
#include "device/outside_events.h"

namespace chaser {
namespace {
constexpr std::size_t READ_CHUNK = 1024;
}

void terminal_keys::read_ready() {
  // Asking how many bytes wait costs less than poll() on a terminal, and
  // fails the same way once it has hung up.
  int waiting = 0;
  if (::ioctl(fd_, FIONREAD, &waiting) != 0) end_for_lost_terminal();
  if (waiting <= 0) return;
  unsigned char chunk[READ_CHUNK];
  ssize_t got;
  do {
    got = ::read(fd_, chunk, sizeof chunk);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && errno == EAGAIN) return;
  // In raw mode a terminal reads no end of file: it has hung up.
  if (got <= 0) end_for_lost_terminal();
  pending_.insert(pending_.end(), chunk, chunk + got);
}

std::string terminal_keys::poll() {
  // Read only when what is pending holds no whole key, so that a long paste
  // waits in the terminal's buffer rather than in ours.
  if (pending_.empty() || incomplete_) read_ready();
  if (pending_.empty()) return {};

  decoded_key key = decode_key(pending_, true);
  if (key.consumed == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (!incomplete_) {
      incomplete_ = true;
      incomplete_since_ = now;
      return {};
    }
    if (now - incomplete_since_ < ESCAPE_PATIENCE) return {};
    key = decode_key(pending_, false);
  }
  incomplete_ = false;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(key.consumed));
  return key.text;
}

}  // namespace chaser
