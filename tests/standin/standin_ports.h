// The stand-in's ports, as PORT_STANDIN_PORTS describes them (see
// port_standin.cc), and the nodes the program has open: what every part of
// the stand-in shares.
#pragma once

#include <dlfcn.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

constexpr unsigned long OUR_ADDRESS = 0x378;  // the program's port; calls on any other are marked
constexpr unsigned PPDEV_MAJOR = 99;

struct standin_port {
  int number = 0;
  unsigned long base = 0;
  bool held = false;                    // claimed by another program, ppdev's or lp's
  bool alone = false;                   // ... which asked for it alone
  std::string holder;                   // the name devices/active gives while held
  std::vector<std::string> registered;  // the devices registered on the port, in order
  bool arrives = false;                 // a device registers between the look and the claim
  int open_error = 0;                   // errno of the node's open, 0 when it opens
  int minor = -1;                       // the node's minor number; -1: the port's number
  bool roots_alone = false;             // the node is root:root 0600, not root:lp 0660
  bool write_fails = false;             // PPWDATA fails with EIO
};

struct open_node {
  const standin_port* port;
  bool claimed = false;
  bool exclusive = false;  // PPEXCL was asked for
};

using open_function = int (*)(const char*, int, ...);
using openat_function = int (*)(int, const char*, int, ...);
using ioctl_function = int (*)(int, unsigned long, ...);
using close_function = int (*)(int);

template <typename function>
function next(const char* name) {
  return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

// The environment's value of name, or fallback when it is unset.
std::string setting(const char* name, const char* fallback);

// The number N of "parportN" at the start of name; name is left with what
// follows it.
std::optional<int> port_number(std::string_view& name);

// The ports of PORT_STANDIN_PORTS, read once.
const std::vector<standin_port>& ports();
// Whether /proc/devices lists ppdev (PORT_STANDIN_PPDEV).
bool ppdev_loaded();
// The port numbered number, or null.
const standin_port* port_numbered(int number);
// The nodes the program has open, by file descriptor.
std::map<int, open_node>& open_nodes();
// -1, with errno set to error.
int refuse(int error);

}  // namespace standin
