#include "device/terminal/terminal_restore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace chaser {
namespace {

// The descriptor is published last and taken first: a handler that sees
// it sees the modes and bytes written before it (the fences keep the
// compiler from moving the stores across it; the handler runs on this
// thread).
std::atomic<int> restore_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
termios restore_modes{};
char restore_bytes[256];
std::size_t restore_length = 0;

}  // namespace

void prepare_terminal_restore(int terminal_fd, const termios& modes, std::string_view bytes) {
  restore_fd.store(-1);  // no handler reads a half-written restore
  std::atomic_signal_fence(std::memory_order_seq_cst);
  restore_modes = modes;
  restore_length = std::min(bytes.size(), sizeof restore_bytes);
  std::copy_n(bytes.begin(), restore_length, restore_bytes);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  restore_fd.store(terminal_fd);
}

void forget_terminal_restore() { restore_fd.store(-1); }

void restore_terminal_now() {
  const int fd = restore_fd.exchange(-1);  // once, should the restore itself fault
  if (fd < 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tcsetattr(fd, TCSANOW, &restore_modes);  // never waits, whatever the terminal
  for (std::size_t done = 0; done < restore_length;) {
    const ssize_t wrote = write(fd, restore_bytes + done, restore_length - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace chaser
