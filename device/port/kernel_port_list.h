// The kernel's own list of parallel ports, as it shows it under /proc: one
// folder parportN per port with its base address and the device that has
// claimed it, and the character drivers it has loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace chaser {

// Where the kernel lists its ports, and its character drivers.
inline constexpr const char* KERNEL_PORTS = "/proc/sys/dev/parport";
inline constexpr const char* KERNEL_DEVICES = "/proc/devices";

// The ports a ppdev node can reach: its minor numbers 0 to 15.
inline constexpr int KERNEL_PORT_NUMBERS = 16;

struct kernel_port {
  int number = 0;     // N of parportN, its ppdev node's minor number
  bool held = false;  // devices/active names a device: someone has the port claimed
};

// The port of ports_directory (laid out as KERNEL_PORTS) whose base address
// is base_address; nothing when none is listed there. Reads only: nothing
// is opened but the list's own files.
std::optional<kernel_port> find_kernel_port(std::uint16_t base_address,
                                            const std::string& ports_directory = KERNEL_PORTS);

// Whether devices_file (laid out as KERNEL_DEVICES) lists the character
// driver ppdev: the module is loaded, or built in.
bool ppdev_loaded(const std::string& devices_file = KERNEL_DEVICES);

// The ppdev node of the port parportN: /dev/parportN.
std::string ppdev_node(int number);

}  // namespace chaser
