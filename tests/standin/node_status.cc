// stat and fstat of the stand-in's ppdev nodes: a character device of
// ppdev's major whose minor is the port's number (or minor:M), owned by
// root:lp 0660 (or root:root 0600 for root0600). Any other file is the real
// one's.
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <string_view>

#include "standin_ports.h"

namespace {

using namespace standin;

// What stat() tells of a port's node.
template <typename stat_type>
int node_status(const standin_port& port, stat_type* status) {
  *status = {};
  const group* lp = getgrnam("lp");
  status->st_mode = S_IFCHR | (port.roots_alone ? 0600 : 0660);
  status->st_rdev = makedev(PPDEV_MAJOR, port.minor >= 0 ? port.minor : port.number);
  status->st_uid = 0;
  status->st_gid = port.roots_alone ? 0 : (lp != nullptr ? lp->gr_gid : 7);
  status->st_nlink = 1;
  return 0;
}

// The port whose node is at path, or null when path is no node of the
// stand-in's; ENOENT in *error for a node that is missing.
const standin_port* node_at(const char* path, int* error) {
  std::string_view name(path);
  *error = 0;
  if (!name.starts_with("/dev/parport")) return nullptr;
  name.remove_prefix(5);
  const auto number = port_number(name);
  const standin_port* port = number && name.empty() ? port_numbered(*number) : nullptr;
  if (port == nullptr || port->open_error == ENOENT) *error = ENOENT;
  return port;
}

template <typename stat_type, typename function>
int stat_path(const char* name, const char* path, stat_type* status) {
  int error = 0;
  const standin_port* port = node_at(path, &error);
  if (error != 0) return refuse(error);
  if (port != nullptr) return node_status(*port, status);
  static const auto real = next<function>(name);
  return real(path, status);
}

template <typename stat_type, typename function>
int stat_fd(const char* name, int fd, stat_type* status) {
  if (auto node = open_nodes().find(fd); node != open_nodes().end()) return node_status(*node->second.port, status);
  static const auto real = next<function>(name);
  return real(fd, status);
}

}  // namespace

// Each is defined once, under its own symbol: with -D_FILE_OFFSET_BITS=64
// on a 32-bit machine, <sys/stat.h> gives stat the symbol stat64 (and
// struct stat stat64's layout), so definitions named stat and stat64 would
// both be stat64. The program, built with the same flags, calls stat64.
int standin_stat(const char* path, struct stat* status) __asm__("stat");
int standin_stat64(const char* path, struct stat64* status) __asm__("stat64");
int standin_fstat(int fd, struct stat* status) __asm__("fstat");
int standin_fstat64(int fd, struct stat64* status) __asm__("fstat64");

int standin_stat(const char* path, struct stat* status) {
  return stat_path<struct stat, int (*)(const char*, struct stat*)>("stat", path, status);
}
int standin_stat64(const char* path, struct stat64* status) {
  return stat_path<struct stat64, int (*)(const char*, struct stat64*)>("stat64", path, status);
}
int standin_fstat(int fd, struct stat* status) {
  return stat_fd<struct stat, int (*)(int, struct stat*)>("fstat", fd, status);
}
int standin_fstat64(int fd, struct stat64* status) {
  return stat_fd<struct stat64, int (*)(int, struct stat64*)>("fstat64", fd, status);
}
