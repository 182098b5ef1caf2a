// Why the parallel port could not be had, in French, for the screen.
#pragma once

#include <string>

namespace chaser {

// The call that did not give the port.
enum class port_step {
  listing,       // the kernel lists no port at the address
  opening_node,  // open() of the port's ppdev node
  claiming,      // ioctl(PPCLAIM), bounded by the claim's time limit
  direct_io,     // no ppdev node to open: root's direct I/O, or nothing
};

// What the kernel said when the port was looked up, opened and claimed.
struct port_failure {
  port_step step = port_step::listing;
  int system_error = 0;       // errno of the call that failed, EINTR when the limit cut the claim
  bool ppdev_loaded = true;   // the kernel has the ppdev driver
  bool held = false;          // the kernel's list names a device that has the port claimed
  std::string device_node;    // /dev/parportN of the port
};

// The reason shown after "Port parallèle 0x378 inaccessible : ", as
// code-page-437 text, short enough to end on the same 80-column row.
std::string describe_port_failure(const port_failure& failure);

}  // namespace chaser
