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
  int number = 0;           // N of parportN, its ppdev node's minor number
  bool held = false;        // devices/active names a device: someone has the port claimed
  std::string holder_file;  // that devices/active, to be looked at again
};

// The port of ports_directory (laid out as KERNEL_PORTS) whose base address
// is base_address; nothing when none is listed there. Reads only: nothing
// is opened but the list's own files.
std::optional<kernel_port> find_kernel_port(std::uint16_t base_address,
                                            const std::string& ports_directory = KERNEL_PORTS);

// The major number of the character driver ppdev in devices_file (laid out
// as KERNEL_DEVICES); nothing when it is not listed: the module is neither
// loaded nor built in.
std::optional<int> ppdev_major(const std::string& devices_file = KERNEL_DEVICES);

// A port's devices/active kept open, to be looked at again at each write:
// one pread from its start, no open, no allocation.
class kernel_holder final {
 public:
  // Opens holder_file (kernel_port::holder_file); held() is true for good
  // when it cannot be opened.
  explicit kernel_holder(const std::string& holder_file);
  ~kernel_holder();
  kernel_holder(const kernel_holder&) = delete;
  kernel_holder& operator=(const kernel_holder&) = delete;

  // Whether the file names a device now, or cannot be read: the port is
  // not written blind.
  bool held() const;

 private:
  int fd_;
};

// The ppdev node of the port parportN: /dev/parportN.
std::string ppdev_node(int number);

}  // namespace chaser
