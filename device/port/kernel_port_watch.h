// The kernel's own list of parallel ports, as it shows it under /proc and
// /sys: one folder parportN per port with its base address, the devices
// registered on it and the one that has claimed it, and the character
// drivers it has loaded; and the watch on one port that direct I/O keeps.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <optional>
#include <string>

#include "device/parallel_port.h"

namespace chaser {

// Where the kernel lists its ports, the devices registered on each port
// (a folder parportN of each), and its character drivers.
inline constexpr const char* KERNEL_PORTS = "/proc/sys/dev/parport";
inline constexpr const char* KERNEL_PORT_BUS = "/sys/bus/parport/devices";
inline constexpr const char* KERNEL_DEVICES = "/proc/devices";

struct kernel_port {
  int number = 0;      // N of parportN, its ppdev node's minor number
  std::string folder;  // its folder in the list, ports_directory/parportN
  // Who is registered on the port: another program's ppdev file first,
  // then the printer driver, then any other device; none when nobody is.
  port_obstacle registered = port_obstacle::none;
};

// The port of ports_directory (laid out as KERNEL_PORTS) whose base address
// is base_address, whatever its number, with who is registered on it as
// its devices/ folder and bus_devices (laid out as KERNEL_PORT_BUS) list
// them; nothing when no port is listed there. Reads only: nothing is
// opened but the lists' own files.
std::optional<kernel_port> find_kernel_port(std::uint16_t base_address,
                                            const std::string& ports_directory = KERNEL_PORTS,
                                            const std::string& bus_devices = KERNEL_PORT_BUS);

// The major number of the character driver ppdev in devices_file (laid out
// as KERNEL_DEVICES); nothing when it is not listed: the module is neither
// loaded nor built in.
std::optional<int> ppdev_major(const std::string& devices_file = KERNEL_DEVICES);

// The port at an address, looked at before each write: its devices/active
// kept open and read with one pread, its two folders of devices kept open
// and read again from their start (no open, no allocation) while the
// port's files answer. When they do not (the driver that made them has
// gone), the port is looked up in the list again, and the new port's files
// are kept instead; none is left open.
class kernel_port_watch final {
 public:
  // Keeps the files of port, listed at base_address in ports_directory.
  kernel_port_watch(std::uint16_t base_address, const kernel_port& port, std::string ports_directory = KERNEL_PORTS,
                    std::string bus_devices = KERNEL_PORT_BUS);
  ~kernel_port_watch();
  kernel_port_watch(const kernel_port_watch&) = delete;
  kernel_port_watch& operator=(const kernel_port_watch&) = delete;

  // What keeps the port from a write now: none only when the port is
  // listed and nobody at all is registered on it. A listed port whose
  // files cannot be read counts as taken by another device: the port is
  // not written blind.
  port_obstacle look();

  // The number of the port whose files are kept: N of parportN.
  int number() const { return number_; }

 private:
  void keep(const kernel_port& port);
  void let_go();

  std::uint16_t base_address_;
  std::string ports_directory_;
  std::string bus_devices_;
  int number_ = 0;
  int active_ = -1;
  DIR* listed_ = nullptr;
  DIR* bus_ = nullptr;
};

// The ppdev node of the port parportN: /dev/parportN.
std::string ppdev_node(int number);

}  // namespace chaser
