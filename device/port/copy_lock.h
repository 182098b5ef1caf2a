// One copy of the program on a port at a time, whatever way each reaches
// it: an abstract Unix socket named after the port's address
// ("@chaser-port-0x378"), bound while a copy has the port. The kernel lets
// the name go when the socket is closed, also when the process ends by a
// signal; nothing is left in the file system. Any process of the machine's
// network namespace may bind the name, and so keep every copy off the port
// while it holds it; `ss -xlp` shows who does, to root with its process.
#pragma once

#include <cstdint>

namespace chaser {

class copy_lock final {
 public:
  struct taking;

  // Binds the port's name; on failure nothing is held and system_error
  // says why: EADDRINUSE where another process holds the name. Never
  // waits.
  static taking take(std::uint16_t base_address);

  copy_lock() = default;  // holds nothing
  ~copy_lock();
  copy_lock(copy_lock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  copy_lock& operator=(copy_lock&& other) noexcept;
  copy_lock(const copy_lock&) = delete;
  copy_lock& operator=(const copy_lock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  explicit copy_lock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct copy_lock::taking {
  copy_lock lock;        // held on success
  int system_error = 0;  // on failure: errno of socket, bind or listen
};

}  // namespace chaser
