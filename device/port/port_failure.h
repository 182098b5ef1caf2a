// Why the parallel port could not be opened: what the kernel said, as
// facts (a step, an errno, a node, its rights), for chaser/ to put into
// words.
#pragma once

#include <sys/types.h>

#include <string>

#include "device/parallel_port.h"

namespace chaser {

// The step that did not give the port.
enum class port_step {
  listing,        // the kernel lists no port at the address
  registered,     // some device is registered on the port (see port_failure::registered): nothing is opened
  opening_node,   // open() of the port's ppdev node
  checking_node,  // the file opened is not the port's ppdev node
  claiming,       // ioctl(PPEXCL) or ioctl(PPCLAIM), which fail at once
  direct_io,      // no ppdev node to open: root's direct I/O, or nothing
  another_copy,   // another copy of the program has the port (its lock is held), or the lock failed: system_error
  watching,       // the node is open and watched over the first-come time: no answer yet
  watching_node,  // the node's events could not be watched (inotify): system_error
};

// What a refused node allows, as stat() gives it.
struct node_rights {
  bool known = false;  // stat() worked
  uid_t owner_id = 0;
  gid_t group_id = 0;
  mode_t mode = 0;             // the permission bits
  std::string owner, group;    // the names of owner_id and group_id, or empty
  bool user_in_group = false;  // the process has group_id: its effective group, or a supplementary one
};

// What the kernel said when the port was looked up, opened and claimed.
struct port_failure {
  port_step step = port_step::listing;
  int system_error = 0;      // errno of the call that failed
  bool ppdev_loaded = true;  // the kernel has the ppdev driver
  // With port_step::registered, who is registered on the port.
  port_obstacle registered = port_obstacle::none;
  std::string device_node;  // /dev/parportN of the port
  node_rights rights;       // of device_node, when its opening was refused
  // The program will not look again: a copy that gave up the rights with
  // which it began its one look (a set-user-ID copy).
  bool final = false;
};

}  // namespace chaser
