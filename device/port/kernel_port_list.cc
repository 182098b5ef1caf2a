#include "device/port/kernel_port_list.h"

#include <dirent.h>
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

// What an open devices/active says: whether it names a device; nothing
// when it cannot be read. "none\n" while nobody has the port, else the
// claiming device's name; the kernel writes the file anew at each read
// from its start.
std::optional<bool> names_a_holder(int fd) {
  static constexpr char NOBODY[] = "none\n";
  char text[sizeof NOBODY] = {};
  ssize_t got;
  do {
    got = ::pread(fd, text, sizeof text, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  return got != static_cast<ssize_t>(sizeof NOBODY - 1) || std::memcmp(text, NOBODY, sizeof NOBODY - 1) != 0;
}

bool holder_named(const std::string& holder_file) {
  const int fd = ::open(holder_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const auto named = names_a_holder(fd);
  ::close(fd);
  return named.value_or(true);
}

// Marks port registered, and ppdev_user where name is a ppdev file's.
void count_registered(std::string_view name, kernel_port& port) {
  port.registered = true;
  if (name.starts_with("ppdev")) port.ppdev_user = true;
}

// The names in folder that is_device says are devices, each counted.
template <typename predicate>
void read_registered(const std::string& folder, predicate is_device, kernel_port& port) {
  DIR* devices = ::opendir(folder.c_str());
  if (devices == nullptr) return;
  while (const dirent* entry = ::readdir(devices)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != ".." && is_device(name)) count_registered(name, port);
  }
  ::closedir(devices);
}

}  // namespace

std::optional<kernel_port> find_kernel_port(std::uint16_t base_address, const std::string& ports_directory,
                                            const std::string& bus_devices) {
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
    port.holder_file = folder + "/devices/active";
    port.held = holder_named(port.holder_file);
    // The list's devices/ folder names each registered device beside
    // active ("lp", "ppdev0"), but misses a device registered after
    // another one; the bus's folder of the port has them all, as
    // NAME.INDEX ("lp.0", "ppdev0.1") beside its own files.
    const auto listed_device = [](std::string_view name) { return name != "active"; };
    const auto bus_device = [](std::string_view name) { return name.find('.') != std::string_view::npos; };
    read_registered(folder + "/devices", listed_device, port);
    read_registered(bus_devices + "/parport" + std::to_string(number), bus_device, port);
    return port;
  }
  return std::nullopt;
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

kernel_port_watch::kernel_port_watch(std::uint16_t base_address, const std::string& holder_file,
                                     std::string ports_directory)
    : base_address_(base_address),
      ports_directory_(std::move(ports_directory)),
      fd_(::open(holder_file.c_str(), O_RDONLY | O_CLOEXEC)) {}

kernel_port_watch::~kernel_port_watch() {
  if (fd_ >= 0) ::close(fd_);
}

port_listing kernel_port_watch::look() {
  if (fd_ >= 0) {
    if (const auto named = names_a_holder(fd_)) return *named ? port_listing::held : port_listing::free;
    ::close(fd_);
    fd_ = -1;
  }
  const auto port = find_kernel_port(base_address_, ports_directory_);
  if (!port) return port_listing::unlisted;
  fd_ = ::open(port->holder_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return port_listing::held;
  const auto named = names_a_holder(fd_);
  return named.value_or(true) ? port_listing::held : port_listing::free;
}

std::string ppdev_node(int number) { return "/dev/parport" + std::to_string(number); }

}  // namespace chaser
