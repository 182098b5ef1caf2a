// The kernel's own list of parallel ports, as it shows it under /proc: one
// folder parportN per port with its base address, the devices registered
// on it and the one that has claimed it, and the character drivers it has
// loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace chaser {

// Where the kernel lists its ports, the devices registered on each port
// (a folder parportN of each), and its character drivers.
inline constexpr const char* KERNEL_PORTS = "/proc/sys/dev/parport";
inline constexpr const char* KERNEL_PORT_BUS = "/sys/bus/parport/devices";
inline constexpr const char* KERNEL_DEVICES = "/proc/devices";

// The ports a ppdev node can reach: its minor numbers 0 to 15.
inline constexpr int KERNEL_PORT_NUMBERS = 16;

struct kernel_port {
  int number = 0;           // N of parportN, its ppdev node's minor number
  bool held = false;        // devices/active names a device: someone has the port claimed
  std::string holder_file;  // that devices/active, to be looked at again
  bool registered = false;  // some device is registered on the port (lp, another ppdev file...)
  bool ppdev_user = false;  // one of them is another program's ppdev file ("ppdev0")
};

// The port of ports_directory (laid out as KERNEL_PORTS) whose base address
// is base_address, with the devices registered on it as that folder and
// bus_devices (laid out as KERNEL_PORT_BUS) list them; nothing when no
// port is listed there. Reads only: nothing is opened but the lists' own
// files.
std::optional<kernel_port> find_kernel_port(std::uint16_t base_address,
                                            const std::string& ports_directory = KERNEL_PORTS,
                                            const std::string& bus_devices = KERNEL_PORT_BUS);

// The major number of the character driver ppdev in devices_file (laid out
// as KERNEL_DEVICES); nothing when it is not listed: the module is neither
// loaded nor built in.
std::optional<int> ppdev_major(const std::string& devices_file = KERNEL_DEVICES);

// What the kernel's list says of a port at one look.
enum class port_listing {
  free,      // listed, and nobody has it claimed
  held,      // listed, and devices/active names a holder (or cannot be read)
  unlisted,  // not in the list: its driver is not loaded
};

// The port at an address, watched at each write: its devices/active kept
// open and read with one pread from its start (no open, no allocation)
// while the file answers. When it cannot be read (the driver that made it
// has gone, or an error), the port is looked up in the list again, and
// the new port's file is kept instead.
class kernel_port_watch final {
 public:
  // Keeps holder_file (kernel_port::holder_file) of the port at
  // base_address in ports_directory.
  kernel_port_watch(std::uint16_t base_address, const std::string& holder_file,
                    std::string ports_directory = KERNEL_PORTS);
  ~kernel_port_watch();
  kernel_port_watch(const kernel_port_watch&) = delete;
  kernel_port_watch& operator=(const kernel_port_watch&) = delete;

  // What the list says now. A listed port whose holder cannot be read is
  // held: the port is not written blind.
  port_listing look();

 private:
  std::uint16_t base_address_;
  std::string ports_directory_;
  int fd_;
};

// The ppdev node of the port parportN: /dev/parportN.
std::string ppdev_node(int number);

}  // namespace chaser
