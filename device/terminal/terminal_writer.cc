#include "device/terminal/terminal_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace chaser {

terminal_writer::~terminal_writer() {
  if (own_file_) ::close(fd_);
}

void terminal_writer::open(int fd) {
  if (fd_ >= 0) return;
  // A file of the program's own: O_NONBLOCK on the file the shell shares
  // with the program would make the shell's reads fail after the program.
  const char* name = ttyname(fd);
  fd_ = name != nullptr ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  own_file_ = fd_ >= 0;
  if (!own_file_) fd_ = fd;
}

void terminal_writer::write(std::string_view bytes) {
  // What the terminal did not take comes first: it may end in the middle of
  // an escape sequence. While the terminal takes nothing, the rest waits
  // with it.
  if (blocked()) {
    pending_.append(bytes);
    return;
  }
  send(bytes, true);
}

bool terminal_writer::offer(std::string_view bytes) { return send(bytes, false); }

void terminal_writer::write_pending() {
  if (!pending_.empty()) send(pending_, true);
}

bool terminal_writer::send(std::string_view bytes, bool keep_all) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EAGAIN: the terminal takes no more now; any other error: it never will
    }
  }
  const bool is_pending = bytes.data() == pending_.data();
  if (done == bytes.size()) {
    if (is_pending) pending_.clear();
    state_ = state::flowing;
    return true;
  }
  // A terminal whose output is suspended may say it is ready and take
  // nothing: watching it again at once would spin.
  if (done == 0 && state_ != state::flowing) {
    state_ = state::suspended;
    retry_at_ = std::chrono::steady_clock::now() + RETRY_INTERVAL;
  } else {
    state_ = state::waiting;
  }
  if (done == 0 && !keep_all) return false;
  if (is_pending) {
    pending_.erase(0, done);
  } else {
    pending_.assign(bytes.substr(done));
  }
  return true;
}

}  // namespace chaser
