// The writes to a guest's ports, read from QEMU's trace of the writes to its I/O space.
#include <cstdio>
#include <fstream>
#include <string>

#include "qemu_guest.h"

namespace chaser::testing {

std::vector<port_write> qemu_guest::writes_since_start() const {
  std::vector<port_write> writes = all_writes();
  std::erase_if(writes, [&](const port_write& w) { return w.host_time < program_start_; });
  return writes;
}

std::vector<port_write> qemu_guest::all_writes() const {
  std::vector<port_write> writes;
  std::ifstream trace(directory_ + "/trace");
  for (std::string line; std::getline(trace, line);) {
    // Most lines are other devices': the timer's, the interrupt
    // controllers'. The diagnostic port 0x80 is kept for the guest's pace.
    const bool parallel = line.find("name 'parallel'") != std::string::npos;
    if (!parallel && line.find("name 'ioport80'") == std::string::npos) continue;
    port_write w{};
    unsigned address = 0;
    int end = 0;
    if (std::sscanf(line.c_str(), "%*d@%lf:memory_region_ops_write cpu %*d mr %*s addr 0x%x value 0x%x size 1 name '%n",
                    &w.host_time, &address, &w.value, &end) == 3 &&
        end > 0) {
      // The trace gives a parallel port's registers by their address, the
      // diagnostic port as the offset in its one-byte region.
      w.port = parallel ? address & ~7u : PACE_PORT;
      w.offset = parallel ? address & 7u : 0;
      writes.push_back(w);
    }
  }
  return writes;
}

std::vector<unsigned> qemu_guest::data_since_start(unsigned base) const {
  std::vector<unsigned> data;
  for (const auto& w : writes_since_start()) {
    if (w.port == base && w.offset == 0) data.push_back(w.value);
  }
  return data;
}

}  // namespace chaser::testing
