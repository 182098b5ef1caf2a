// The port of the floor loop and of the port-alone yardstick: the port at
// 0x378 reached as the program reaches it, through ppdev, so that a byte
// costs both the same, through the same stand-in when the bench preloads it.
#pragma once

#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace chaser::bench {

class floor_port final {
 public:
  // Opens and claims /dev/parport0, the port the bench's stand-in lists at
  // 0x378.
  floor_port();
  // Releases and closes it.
  ~floor_port();
  floor_port(const floor_port&) = delete;
  floor_port& operator=(const floor_port&) = delete;

  // Whether the port was claimed; write() needs it.
  bool claimed() const { return fd_ >= 0; }
  // Puts byte on the data lines: one call, nothing around it.
  void write(unsigned char byte) { ::ioctl(fd_, PPWDATA, &byte); }

 private:
  int fd_ = -1;
};

}  // namespace chaser::bench
