// Why the parallel port could not be opened, in French, for the screen.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace chaser {

// The step that did not give the port.
enum class port_step {
  listing,        // the kernel lists no port at the address
  ppdev_user,     // another program's ppdev file is registered on the port: nothing is opened
  held,           // the kernel's list names a holder: nothing is opened
  opening_node,   // open() of the port's ppdev node
  checking_node,  // the file opened is not the port's ppdev node
  claiming,       // ioctl(PPCLAIM): alone, or shared and bounded by the claim's time limit
  direct_io,      // no ppdev node to open: root's direct I/O, or nothing
};

// What a refused node allows, as stat() gives it.
struct node_rights {
  bool known = false;  // stat() worked
  uid_t owner_id = 0;
  gid_t group_id = 0;
  mode_t mode = 0;             // the permission bits
  std::string owner, group;    // the names of owner_id and group_id, or empty
  bool user_in_group = false;  // the process has group_id, as its own or a supplementary group
};

// What the kernel said when the port was looked up, opened and claimed.
struct port_failure {
  port_step step = port_step::listing;
  int system_error = 0;      // errno of the call that failed, EINTR when the limit cut the claim
  bool ppdev_loaded = true;  // the kernel has the ppdev driver
  bool held = false;         // the kernel's list names a device that has the port claimed
  std::string device_node;   // /dev/parportN of the port
  node_rights rights;        // of device_node, when its opening was refused
};

// The columns a reason may take: what row 12 leaves after "Port parallèle
// 0x378 inaccessible : ".
inline constexpr std::size_t REASON_COLUMNS = 44;

// The reason shown after "Port parallèle 0x378 inaccessible : ", as
// code-page-437 text of at most REASON_COLUMNS characters.
std::string describe_port_failure(const port_failure& failure);

// The reason while the kernel has given the port to another program.
std::string held_port_reason();
// The reason while the kernel lists no port at the address.
std::string unlisted_port_reason();

}  // namespace chaser
