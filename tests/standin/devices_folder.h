// The stand-in's folders of the kernel's ports: what opendir, readdir and
// rewinddir give for /proc/sys/dev/parport (the ports, one parportN each),
// and for the devices registered on a port,
// /proc/sys/dev/parport/parportN/devices (the kernel's list) and
// /sys/bus/parport/devices/parportN (the bus).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

enum class folder_kind { ports, list, bus };

// The names in that folder of the stand-in's port number (any number for
// the ports' folder); nothing when the stand-in has no such port.
std::optional<std::vector<std::string>> devices_folder(folder_kind kind, int number);

}  // namespace standin
