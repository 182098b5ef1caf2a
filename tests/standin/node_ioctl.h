// The ioctls of the stand-in's ppdev nodes, answered as the kernel answers them beside the port's other users.
#pragma once

#include "standin_ports.h"

namespace standin {

// What ioctl(request, argument) on node returns; any other request fails
// with EINVAL, each one logged.
int node_ioctl(open_node& node, unsigned long request, void* argument);

}  // namespace standin
