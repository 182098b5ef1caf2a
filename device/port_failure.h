// Why the parallel port could not be had, in French, for the screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace chaser {

// What went wrong when the port was found, opened and claimed.
struct port_failure {
  int code = 0;            // the E1284_* result of libieee1284
  int system_error = 0;    // errno, where code is E1284_SYS
  bool timed_out = false;  // the search, the open or the claim waited too long
  // The library's list had no port at the address. A search that waited
  // for a held port may leave it out, or list it without its address.
  bool listed = true;
  bool kernel_lists_port = false;  // the kernel has a port at the address
  bool abandoned = false;          // the library went on waiting past the limit
  std::string device_node;         // /dev/parportN of the port
  bool node_exists = true;
  bool node_accessible = true;  // this user may read and write the node
};

// The reason shown after "Port parallèle 0x378 inaccessible : ", as
// code-page-437 text.
std::string describe_port_failure(const port_failure& failure);

// The reason when the kernel lists no port at the address.
std::string no_port_at_address();

// Whether the kernel lists a port whose base address is base_address:
// ports_directory holds one folder per port (parportN) with its
// "base-addr" file, as /proc/sys/dev/parport does.
bool kernel_lists_port_at(std::uint16_t base_address, const std::filesystem::path& ports_directory);

}  // namespace chaser
