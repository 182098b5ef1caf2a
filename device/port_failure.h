// Why the parallel port could not be had, in French, for the screen.
#pragma once

#include <string>

namespace chaser {

// What went wrong when the port was opened and claimed.
struct port_failure {
  int code = 0;             // the E1284_* result of libieee1284
  int system_error = 0;     // errno, where code is E1284_SYS
  bool timed_out = false;   // the open or the claim waited too long
  std::string device_node;  // /dev/parportN of the port
  bool node_exists = true;
  bool node_accessible = true;  // this user may read and write the node
};

// The reason shown after "Port parallèle 0x378 inaccessible : ", as
// code-page-437 text.
std::string describe_port_failure(const port_failure& failure);

// The reason when the kernel lists no port at the address.
std::string no_port_at_address();

}  // namespace chaser
