// The port of the floor loop and of the port-alone yardstick: the port at
// 0x378 reached as the program reaches it, so that a byte costs both the
// same, through the same stand-in when the bench preloads it.
#pragma once

#include <ieee1284.h>

namespace chaser::bench {

class floor_port final {
 public:
  // Finds, opens and claims the port at 0x378, as the program does.
  floor_port();
  // Releases and closes it.
  ~floor_port();
  floor_port(const floor_port&) = delete;
  floor_port& operator=(const floor_port&) = delete;

  // Whether the port was claimed; write() needs it.
  bool claimed() const { return port_ != nullptr; }
  // Puts byte on the data lines: one call, nothing around it.
  void write(unsigned char byte) { ieee1284_write_data(port_, byte); }

 private:
  parport_list ports_{};
  parport* port_ = nullptr;
};

}  // namespace chaser::bench
