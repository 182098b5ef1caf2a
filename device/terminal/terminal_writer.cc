#include "device/terminal/terminal_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "device/call_log.h"

namespace chaser {

terminal_writer::~terminal_writer() {
  if (file_ == file::own) ::close(fd_);
}

void terminal_writer::open(int fd) {
  if (file_ != file::none) return;
  // A file of the program's own: O_NONBLOCK on the file the shell shares
  // with the program would make the shell's reads fail after the program.
  const char* name = ttyname(fd);
  fd_ = name != nullptr ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd_ >= 0) {
    file_ = file::own;
    return;
  }
  fd_ = fd;
  file_ = bound_.prepare() ? file::bounded : file::when_writable;
}

void terminal_writer::write(std::string_view bytes) {
  // What the terminal did not take comes first: it may end in the middle of
  // an escape sequence. While the terminal takes nothing, the rest waits
  // with it.
  if (state_ == state::failed) return;
  if (blocked()) {
    pending_.append(bytes);
    return;
  }
  const std::size_t done = send(bytes);
  pending_.assign(bytes.substr(done));
}

bool terminal_writer::offer(std::string_view bytes) {
  const std::size_t done = send(bytes);
  if (done == 0 && !bytes.empty()) return false;
  pending_.assign(bytes.substr(done));
  return true;
}

void terminal_writer::write_pending() {
  if (pending_.empty()) return;
  pending_.erase(0, send(pending_));
}

ssize_t terminal_writer::write_once(std::string_view bytes) {
  switch (file_) {
    case file::own:
      return ::write(fd_, bytes.data(), bytes.size());
    case file::bounded:
      return bound_.write(fd_, bytes.data(), bytes.size());
    case file::when_writable: {
      pollfd ready{fd_, POLLOUT, 0};
      if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) {
        // A terminal gone says so to poll; its write then tells how.
        if ((ready.revents & (POLLERR | POLLNVAL)) == 0) return 0;
      }
      return ::write(fd_, bytes.data(), bytes.size());
    }
    case file::none:
      break;
  }
  return 0;
}

std::size_t terminal_writer::send(std::string_view bytes) {
  if (state_ == state::failed) return 0;
  // One write: one the terminal takes a part of takes no more now (EAGAIN),
  // one cut short by a signal (EINTR: the timer's, or a stop of job control
  // in the background) goes back to the wait, which acts on the signal. Any
  // other failure is a terminal gone.
  const ssize_t wrote = bytes.empty() ? 0 : write_once(bytes);
  if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
    failure_ = errno;
    log_failed_call("write", failure_);
    state_ = state::failed;
    return 0;
  }
  const std::size_t done = wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  if (done == bytes.size()) {
    state_ = state::flowing;
  } else if (done == 0 && state_ != state::flowing) {
    // A terminal whose output is suspended may say it is ready and take
    // nothing: watching it again at once would spin.
    state_ = state::suspended;
    retry_at_ = std::chrono::steady_clock::now() + RETRY_INTERVAL;
  } else {
    state_ = state::waiting;
  }
  return done;
}

}  // namespace chaser
