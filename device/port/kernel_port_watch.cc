#include "device/port/kernel_port_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>

namespace chaser {
namespace {

// The whole of a small file the kernel writes, or nothing when it cannot be
// read to its end: a read that fails gives no part of the file. Plain open and read: the tests' stand-in for the kernel serves
// these files in place of the machine's own. No retry on EINTR: a read of
// the kernel's /proc and /sys files never sleeps, so no signal cuts it.
std::optional<std::string> read_kernel_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > 64 * 1024) {  // no file of the kernel's list is this long
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

// Whether an open devices/active answers: it says "none\n" while nobody
// has the port, else the claiming device's name, written anew at each read
// from its start; a port whose driver has gone answers nothing.
bool answers(int fd) {
  char text[16];
  return ::pread(fd, text, sizeof text, 0) > 0;
}

// Who a device's name says it is: "lp" the printer driver, "ppdevN" a
// program's ppdev file; ranked, another program first.
port_obstacle device_named(std::string_view name) {
  if (name.starts_with("ppdev")) return port_obstacle::ppdev_program;
  if (name == "lp") return port_obstacle::printer_driver;
  return port_obstacle::other_device;
}

int rank(port_obstacle obstacle) {
  switch (obstacle) {
    case port_obstacle::ppdev_program:
      return 3;
    case port_obstacle::printer_driver:
      return 2;
    case port_obstacle::other_device:
      return 1;
    default:
      return 0;
  }
}

void count(port_obstacle device, port_obstacle& registered) {
  if (rank(device) > rank(registered)) registered = device;
}

// The devices of an open folder, read from its start. The list's devices/
// folder names each registered device beside active ("lp", "ppdev0"),
// but misses a device registered after another one; the bus's folder of
// the port has them all, as NAME.INDEX ("lp.0", "ppdev0.1") beside its
// own files.
void read_devices(DIR* folder, bool bus, port_obstacle& registered) {
  if (folder == nullptr) return;
  ::rewinddir(folder);
  while (const dirent* entry = ::readdir(folder)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (bus) {
      const auto dot = name.rfind('.');
      if (dot == std::string_view::npos) continue;
      name = name.substr(0, dot);
    } else if (name == "active") {
      continue;
    }
    count(device_named(name), registered);
  }
}

std::string bus_folder(const std::string& bus_devices, int number) {
  return bus_devices + "/parport" + std::to_string(number);
}

// N of a folder named parportN, or nothing.
std::optional<int> port_number(std::string_view name) {
  constexpr std::string_view PREFIX = "parport";
  if (!name.starts_with(PREFIX) || name.size() == PREFIX.size() || name.size() > PREFIX.size() + 6) {
    return std::nullopt;
  }
  int number = 0;
  for (const char digit : name.substr(PREFIX.size())) {
    if (digit < '0' || digit > '9') return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  return number;
}

}  // namespace

std::optional<kernel_port> find_kernel_port(std::uint16_t base_address, const std::string& ports_directory,
                                            const std::string& bus_devices) {
  // The folders are named after the ports' numbers, which may have gaps and
  // go beyond the sixteen that ppdev's nodes reach: every one is looked at.
  DIR* ports = ::opendir(ports_directory.c_str());
  if (ports == nullptr) return std::nullopt;
  std::optional<kernel_port> found;
  while (const dirent* entry = ::readdir(ports)) {
    const auto number = port_number(entry->d_name);
    if (!number) continue;
    const std::string folder = ports_directory + "/" + entry->d_name;
    // "888\t1912\n": the base address, then the ECP registers' (0 for none).
    const auto base = read_kernel_file(folder + "/base-addr");
    if (!base) continue;
    char* end = nullptr;
    const unsigned long address = std::strtoul(base->c_str(), &end, 10);
    if (end == base->c_str() || address != base_address) continue;
    found = kernel_port{*number, folder, port_obstacle::none};
    for (const bool bus : {false, true}) {
      DIR* devices = ::opendir((bus ? bus_folder(bus_devices, *number) : folder + "/devices").c_str());
      read_devices(devices, bus, found->registered);
      if (devices != nullptr) ::closedir(devices);
    }
    break;
  }
  ::closedir(ports);
  return found;
}

std::optional<int> ppdev_major(const std::string& devices_file) {
  // "Character devices:\n  1 mem\n 99 ppdev\n...\n\nBlock devices:\n..."
  const auto devices = read_kernel_file(devices_file);
  if (!devices) return std::nullopt;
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
    if (character_devices && fields >> major >> name && name == "ppdev") return major;
  }
  return std::nullopt;
}

kernel_port_watch::kernel_port_watch(std::uint16_t base_address, const kernel_port& port, std::string ports_directory,
                                     std::string bus_devices)
    : base_address_(base_address), ports_directory_(std::move(ports_directory)), bus_devices_(std::move(bus_devices)) {
  keep(port);
}

kernel_port_watch::~kernel_port_watch() { let_go(); }

void kernel_port_watch::keep(const kernel_port& port) {
  number_ = port.number;
  active_ = ::open((port.folder + "/devices/active").c_str(), O_RDONLY | O_CLOEXEC);
  listed_ = ::opendir((port.folder + "/devices").c_str());
  bus_ = ::opendir(bus_folder(bus_devices_, port.number).c_str());
}

void kernel_port_watch::let_go() {
  if (active_ >= 0) ::close(active_);
  if (listed_ != nullptr) ::closedir(listed_);
  if (bus_ != nullptr) ::closedir(bus_);
  active_ = -1;
  listed_ = bus_ = nullptr;
}

port_obstacle kernel_port_watch::look() {
  if (active_ < 0 || !answers(active_)) {
    let_go();
    const auto port = find_kernel_port(base_address_, ports_directory_, bus_devices_);
    if (!port) return port_obstacle::unlisted;
    keep(*port);
    if (active_ < 0 || !answers(active_)) return port_obstacle::other_device;
  }
  port_obstacle registered = port_obstacle::none;
  // Without the bus's folder (no /sys), the list's devices/ alone; without
  // either, nothing says the port is free.
  if (listed_ == nullptr && bus_ == nullptr) return port_obstacle::other_device;
  read_devices(listed_, false, registered);
  read_devices(bus_, true, registered);
  return registered;
}

std::string ppdev_node(int number) { return "/dev/parport" + std::to_string(number); }

}  // namespace chaser
