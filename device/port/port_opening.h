// The program's way to its parallel port: the one port the kernel lists at
// the address, alone or not at all, and first come, first served. Through
// ppdev, or by direct I/O for root when the kernel has no ppdev node for
// it; a port on which any device at all is registered, or whose node
// another program opened or closed over the last FIRST_COME_TIME, is not
// taken.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "device/parallel_port.h"
#include "device/port/copy_lock.h"
#include "device/port/port_failure.h"

namespace chaser {

struct port_opening {
  std::unique_ptr<parallel_port> port;  // null on failure
  port_failure failure;                 // on failure: why
};

// How long a port's node must be left alone by every other program (no
// open, no close of it) before the program takes the port: longer than
// the gap between two uses of a program that opens its port for each use
// once every 100 ms or more often.
inline constexpr std::chrono::milliseconds FIRST_COME_TIME{500};

// The looks for the port whose base address is base_address, one at each
// call, none of which waits.
//
// A look takes the copies' lock of the port (copy_lock) and finds the port
// in the kernel's list. Where any device at all is registered on it (lp,
// another program's ppdev file, any other driver), nothing more is done.
// Else, with ppdev, the port's node is opened (nothing is registered by
// that), checked to be the node of that port, and watched (inotify's
// IN_OPEN and IN_CLOSE); a later look, once FIRST_COME_TIME has passed
// with no other program's open or close of the node and nothing
// registered, takes the port alone: PPEXCL, then PPCLAIM, which the kernel
// grants or refuses at once. Any open or close meanwhile is the port used
// by another ppdev program, and the time starts again. Without a node,
// root's direct I/O, at once. A refused node's owner and group are named
// (getpwuid, getgrgid, which may ask a network's name service) only when
// the node's owner, group or mode differ from the last look's. Writes
// nothing to the port.
class port_opener final {
 public:
  explicit port_opener(std::uint16_t base_address) : base_address_(base_address) {}
  ~port_opener();
  port_opener(const port_opener&) = delete;
  port_opener& operator=(const port_opener&) = delete;

  // One look: the port, or why not (port_step::watching while the node is
  // watched and no answer is due yet).
  port_opening look();

  // From now on no look opens anything new: a look only finishes the
  // watch that an earlier one began, and its first answer other than
  // port_step::watching, or any answer where no watch is under way, is
  // final (port_failure::final) and given again at every later look,
  // without a call to the kernel. first, the answer of the last look, is
  // made final here where it is a failure and no watch is under way. For
  // a copy that has given up the rights it began with.
  void open_no_more(port_opening& first);

 private:
  void stop_watching();
  port_opening finish(port_opening result);

  std::uint16_t base_address_;
  bool open_no_more_ = false;
  bool answered_ = false;    // with open_no_more_: the final answer is given
  bool had_port_ = false;    // a look gave a port
  port_failure last_{};      // the last failure given
  int node_ = -1;            // the watched node, open, nothing registered
  int number_ = 0;           // ... its port's number
  int events_ = -1;          // the inotify file watching it
  copy_lock lock_;           // held while the node is watched
  std::chrono::steady_clock::time_point quiet_since_{};  // the last open or close seen, or the watch's start
  node_rights named_{};      // the last refused node's rights, with the names looked up for them
};

}  // namespace chaser
