// The port as the program reaches it: the real one while it has it, else
// the light on the screen with the reason, looking again for the port
// while it cannot have it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "chaser/simulated_port.h"
#include "device/console.h"
#include "device/parallel_port.h"
#include "device/port/port_opening.h"

namespace chaser {

// The port as the program has it: the real one when it could be opened,
// else the light on the screen with the reason on row 12 (a simulated
// port). While the light runs on the screen only, the port is looked for
// again at most every look_interval, at a write, and the first write that
// finds it goes to it, rows 12 and 14 blanked; a port that holds bytes
// back or fails a write (see parallel_port::obstacle) runs the light on
// the screen meanwhile, with the reason, from that write on. A port that
// gives itself up (port_obstacle::ppdev_ready) is dropped and looked for
// again at once. While a look has no answer yet (port_step::watching),
// the reason shown stays; before any reason, nothing is drawn. After a
// final answer (port_failure::final) the port is not looked for again.
// While the real port takes the bytes, nothing more is done: no clock is
// read, nothing is opened.
class reached_port final : public parallel_port {
 public:
  using opener = std::function<port_opening()>;
  using clock = std::function<std::chrono::steady_clock::time_point()>;

  // first: the opening made at the start. open_again: how to look for
  // the port again, or empty where the program may not. The console must
  // outlive the port.
  reached_port(console& screen, port_opening first, opener open_again, clock now,
               std::chrono::milliseconds look_interval);

  void write_port(std::uint16_t port, std::uint8_t value) override;

 private:
  // write_port() past the byte the port takes; written: the port has had
  // value already.
  [[gnu::noinline]] void write_port_slowly(std::uint16_t port, std::uint8_t value, bool written);
  void look_again();
  // Takes what a look found: the port, or the reason to show.
  void take(port_opening opened);
  void show_reason(const std::string& reason);

  std::unique_ptr<parallel_port> port_;
  simulated_port shown_;
  bool has_reason_ = false;  // shown_ has a reason to draw
  bool showing_ = false;     // shown_ has drawn since the port last took a byte
  opener open_again_;
  clock now_;
  std::chrono::milliseconds look_interval_;
  std::chrono::steady_clock::time_point next_look_;
};

}  // namespace chaser
