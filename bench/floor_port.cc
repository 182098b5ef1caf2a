#include "floor_port.h"

namespace chaser::bench {

floor_port::floor_port() {
  if (ieee1284_find_ports(&ports_, 0) != E1284_OK) return;
  parport* found = nullptr;
  for (int i = 0; i < ports_.portc; ++i) {
    if (ports_.portv[i]->base_addr == 0x378) found = ports_.portv[i];
  }
  int capabilities = 0;
  if (found == nullptr || ieee1284_open(found, 0, &capabilities) != E1284_OK) return;
  if (ieee1284_claim(found) != E1284_OK) {
    ieee1284_close(found);
    return;
  }
  port_ = found;
}

floor_port::~floor_port() {
  if (port_ != nullptr) {
    ieee1284_release(port_);
    ieee1284_close(port_);
  }
  ieee1284_free_ports(&ports_);
}

}  // namespace chaser::bench
