// A stand-in for the kernel's parallel ports, loaded with LD_PRELOAD by the
// tests of the real binary: it serves the kernel's list of ports and of
// drivers, the ppdev nodes and their ioctls, and refuses direct I/O, so
// that no test ever reaches a real port or a real /dev/parport*. It logs
// what is done to the ports.
//
// Set by the test, read here:
//   PORT_STANDIN_PORTS  the kernel's ports, "parportN@0xADDR[@flag...],...";
//                       no ports when unset. Flags of a port:
//                         held    another program has it claimed through
//                                 ppdev: devices/ lists ppdevN, active
//                                 names it, and a shared PPCLAIM waits
//                                 until a signal comes
//                         alone   as held, by a program that asked for it
//                                 alone (PPEXCL): PPCLAIM fails with ENXIO
//                         between another program's ppdev file is
//                                 registered, between two of its claims:
//                                 devices/ lists ppdevN, active none
//                         lp      the printer driver is registered:
//                                 devices/ lists lp, active none
//                         printing  as lp, and lp holds the port for a
//                                 print job: active names lp, and a
//                                 shared PPCLAIM waits until a signal
//                         arrives  nothing is registered at the look, but
//                                 a device is by the claim
//                       Flags may be given together: lp@between is the
//                       printer driver and then another program's ppdev
//                       file. Each registered device is in the bus's
//                       folder of the port, /sys/bus/parport/devices/
//                       parportN, as NAME.INDEX ("lp.0", "ppdev0.1"); the
//                       list's devices/ names the first one only, as the
//                       kernel's does.
//                         nonode  /dev/parportN is missing (ENOENT)
//                         denied  /dev/parportN, root:lp 0660, may not be
//                                 opened (EACCES)
//                         root0600  ... root:root 0600, may not be opened
//                         eio     /dev/parportN fails to open with EIO
//                         minor:M /dev/parportN is the node of minor M
//                         wfail   PPWDATA fails with EIO
//                       A node is a character device of ppdev's major
//                       (99) whose minor is N, owned by root:lp with mode
//                       0660, as fstat() and stat() tell. As the kernel
//                       does, a PPCLAIM after PPEXCL fails at once with
//                       ENXIO where any device is registered on the port,
//                       and a PPCLAIM without it fails so beside a holder
//                       that has the port alone.
//   PORT_STANDIN_PPDEV  "loaded" (default) or "absent": whether
//                       /proc/devices lists ppdev; without it a node
//                       fails to open with ENXIO, as the kernel's does
//   PORT_STANDIN_LOG    a file to which each call is appended, one line
//                       each, with one write(2): "write <monotonic ns>
//                       <byte>" for PPWDATA, and one word for the others:
//                       "open" (of a node, also when it fails), "claim",
//                       "exclusive", "release", "close", "ioperm", "iopl",
//                       "ioctl_<request>" for any other request; a call on
//                       the node of a port not at 0x378 is logged with
//                       "_other_port" after its word
//
// The process has no supplementary groups (getgroups), whoever runs the
// tests.
//
// ioperm and iopl always fail with EPERM, also for root: the program never
// gets to an instruction that would reach a real port.

// The stand-in defines open() and its kin itself: the C library's fortified
// inline open() would be a second definition.
#undef _FORTIFY_SOURCE

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "node_ioctl.h"
#include "standin_log.h"
#include "standin_ports.h"

namespace {

using namespace standin;

// A file the program reads, served from memory with the given text.
int serve_text(const std::string& text) {
  const int fd = memfd_create("port-standin", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return -1;
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

int open_kernel_list(std::string_view rest) {
  const auto number = port_number(rest);
  const standin_port* port = number ? port_numbered(*number) : nullptr;
  if (port == nullptr) return refuse(ENOENT);
  if (rest == "/base-addr") return serve_text(std::to_string(port->base) + "\t0\n");
  if (rest == "/devices/active") return serve_text(port->held ? port->holder + "\n" : "none\n");
  return refuse(ENOENT);
}

int open_node_file(std::string_view rest) {
  const auto number = port_number(rest);
  const standin_port* port = number && rest.empty() ? port_numbered(*number) : nullptr;
  log_call("open", port);
  if (port == nullptr || port->open_error == ENOENT) return refuse(ENOENT);
  if (port->open_error != 0) return refuse(port->open_error);
  if (!ppdev_loaded()) return refuse(ENXIO);
  const int fd = memfd_create("port-standin-node", MFD_CLOEXEC);
  if (fd >= 0) open_nodes()[fd] = open_node{port};
  return fd;
}

// The paths the stand-in answers for; nothing else is changed. -2 when the
// path is not one of them.
int open_standin(const char* path) {
  std::string_view name(path);
  if (name.starts_with("/proc/sys/dev/parport/")) return open_kernel_list(name.substr(22));
  if (name == "/proc/devices") {
    return serve_text(std::string("Character devices:\n  1 mem\n  4 tty\n  5 /dev/tty\n") +
                      (ppdev_loaded() ? " 99 ppdev\n" : "") + "\nBlock devices:\n  8 sd\n");
  }
  if (name.starts_with("/dev/parport")) return open_node_file(name.substr(5));
  if (name == "/dev/port") {
    log_call("open", nullptr);
    return refuse(EACCES);
  }
  return -2;
}

int mode_of(int flags, va_list& rest) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, int) : 0; }

}  // namespace

// open and open64 are each defined once, under their own names: where a
// build asks for 64-bit file offsets (-D_FILE_OFFSET_BITS=64, as Debian's
// flags do on 32-bit machines), <fcntl.h> gives open the symbol open64, so a
// definition named open would be a second open64.
int standin_open(const char* path, int flags, ...) __asm__("open");
int standin_open64(const char* path, int flags, ...) __asm__("open64");

int standin_open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int mode = mode_of(flags, rest);
  va_end(rest);
  if (const int fd = open_standin(path); fd != -2) return fd;
  static const auto real = next<open_function>("open");
  return real(path, flags, mode);
}

int standin_open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int mode = mode_of(flags, rest);
  va_end(rest);
  if (const int fd = open_standin(path); fd != -2) return fd;
  static const auto real = next<open_function>("open64");
  return real(path, flags, mode);
}

extern "C" {

int __open_2(const char* path, int flags) { return standin_open(path, flags); }
int __open64_2(const char* path, int flags) { return standin_open64(path, flags); }

int openat(int directory, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int mode = mode_of(flags, rest);
  va_end(rest);
  if (path[0] == '/') {
    if (const int fd = open_standin(path); fd != -2) return fd;
  }
  static const auto real = next<openat_function>("openat");
  return real(directory, path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list rest;
  va_start(rest, request);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  if (auto node = open_nodes().find(fd); node != open_nodes().end()) {
    return node_ioctl(node->second, request, argument);
  }
  static const auto real = next<ioctl_function>("ioctl");
  return real(fd, request, argument);
}

int close(int fd) {
  if (auto node = open_nodes().find(fd); node != open_nodes().end()) {
    log_call("close", node->second.port);
    open_nodes().erase(node);
  }
  static const auto real = next<close_function>("close");
  return real(fd);
}

int getgroups(int, gid_t*) { return 0; }

// A port's node may be watched (inotify) where it may be opened; no other
// program ever opens it, so the watch never has an event.
int inotify_add_watch(int fd, const char* path, std::uint32_t mask) {
  std::string_view name(path);
  if (name.starts_with("/dev/parport")) {
    name.remove_prefix(5);
    const auto number = port_number(name);
    const standin_port* port = number && name.empty() ? port_numbered(*number) : nullptr;
    if (port == nullptr || port->open_error == ENOENT) return refuse(ENOENT);
    if (port->open_error == EACCES) return refuse(EACCES);
    return 1;
  }
  using watch_function = int (*)(int, const char*, std::uint32_t);
  static const auto real = next<watch_function>("inotify_add_watch");
  return real(fd, path, mask);
}

// The copies' lock of a port is the test's own: its name gets the test's
// log after it, so that tests side by side never share one, and two copies
// in one test do.
int bind(int fd, const sockaddr* address, socklen_t size) {
  using bind_function = int (*)(int, const sockaddr*, socklen_t);
  static const auto real = next<bind_function>("bind");
  constexpr std::string_view LOCK = "chaser-port-";
  const auto* unix_address = reinterpret_cast<const sockaddr_un*>(address);
  const std::size_t path_offset = offsetof(sockaddr_un, sun_path);
  if (address->sa_family != AF_UNIX || size <= path_offset + 1 || unix_address->sun_path[0] != '\0') {
    return real(fd, address, size);
  }
  std::string name(unix_address->sun_path + 1, size - path_offset - 1);
  if (!name.starts_with(LOCK)) return real(fd, address, size);
  name += "@" + setting("PORT_STANDIN_LOG", "");
  sockaddr_un own{};
  own.sun_family = AF_UNIX;
  name.resize(std::min(name.size(), sizeof own.sun_path - 1));
  std::memcpy(own.sun_path + 1, name.data(), name.size());
  return real(fd, reinterpret_cast<const sockaddr*>(&own), static_cast<socklen_t>(path_offset + 1 + name.size()));
}

int ioperm(unsigned long, unsigned long, int) {
  log_call("ioperm", nullptr);
  return refuse(EPERM);
}

int iopl(int) {
  log_call("iopl", nullptr);
  return refuse(EPERM);
}

}  // extern "C"
