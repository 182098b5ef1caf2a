// The stand-in's devices/ folders of the kernel's list of ports: what
// opendir and readdir give for /proc/sys/dev/parport/parportN/devices.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

// The names in the devices/ folder of the stand-in's port number, active
// first; nothing when the stand-in has no such port.
std::optional<std::vector<std::string>> devices_folder(int number);

}  // namespace standin
