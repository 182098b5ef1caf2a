#include "device/port/kernel_port_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace chaser {
namespace {

// The whole of a small file the kernel writes, or nothing when it cannot be
// read. Plain open and read: the tests' stand-in for the kernel serves
// these files in place of the machine's own.
std::optional<std::string> read_kernel_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > 64 * 1024) break;  // no file of the kernel's list is this long
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<kernel_port> find_kernel_port(std::uint16_t base_address, const std::string& ports_directory) {
  // The folders are named after the ports' numbers, which may have gaps:
  // each number a node can reach is looked at.
  for (int number = 0; number < KERNEL_PORT_NUMBERS; ++number) {
    const std::string folder = ports_directory + "/parport" + std::to_string(number);
    // "888\t1912\n": the base address, then the ECP registers' (0 for none).
    const auto base = read_kernel_file(folder + "/base-addr");
    if (!base) continue;
    char* end = nullptr;
    const unsigned long address = std::strtoul(base->c_str(), &end, 10);
    if (end == base->c_str() || address != base_address) continue;
    kernel_port port;
    port.number = number;
    // "none\n" while nobody has the port, else the claiming device's name.
    // An unreadable file is taken as held: the port is not written blind.
    const auto active = read_kernel_file(folder + "/devices/active");
    port.held = !active || active->substr(0, active->find('\n')) != "none";
    return port;
  }
  return std::nullopt;
}

bool ppdev_loaded(const std::string& devices_file) {
  // "Character devices:\n  1 mem\n 99 ppdev\n...\n\nBlock devices:\n..."
  const auto devices = read_kernel_file(devices_file);
  if (!devices) return false;
  std::istringstream lines(*devices);
  bool character_devices = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Character devices:") {
      character_devices = true;
      continue;
    }
    if (line.empty() || line.back() == ':') {
      character_devices = false;
      continue;
    }
    std::istringstream fields(line);
    int major = 0;
    std::string name;
    if (character_devices && fields >> major >> name && name == "ppdev") return true;
  }
  return false;
}

std::string ppdev_node(int number) { return "/dev/parport" + std::to_string(number); }

}  // namespace chaser
