// The port the program drives when the real one is out of reach: it shows
// why on the screen and, at every write, what the eight lines would hold;
// and the port as the program reaches it, looking again for it while it
// cannot have it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "device/console.h"
#include "device/parallel_port.h"
#include "device/port/port_opening.h"

namespace chaser {

class simulated_port final : public parallel_port {
 public:
  // reason is code-page-437 text, shown after "Port parallèle 0x378
  // inaccessible : ". The console must outlive the port.
  simulated_port(console& screen, std::string reason) : screen_(screen), reason_(std::move(reason)) {}

  // Draws the simulated light: "■" for a high line, "·" for a low one, D0
  // first. The first write also draws the reason.
  void write_port(std::uint16_t port, std::uint8_t value) override;

  // Blanks the reason's row and the light's; the next write draws both
  // again.
  void clear();

  // Shows reason from the next write on, in place of the one shown.
  void change_reason(std::string_view reason);

 private:
  void blank_reason();

  console& screen_;
  std::string reason_;
  bool reason_shown_ = false;
};

// The port as the program has it: the real one when it could be opened,
// else the light on the screen with the reason on row 12 (a simulated
// port). While the light runs on the screen only, the port is opened again
// at most every look_interval, at a write, and the first write that finds
// it goes to it, rows 12 and 14 blanked; a port that holds bytes back
// (see parallel_port::obstacle) runs the light on the screen meanwhile,
// with the reason. While the real port takes the bytes, nothing more is
// done: no clock is read, nothing is opened.
class reached_port final : public parallel_port {
 public:
  using opener = std::function<port_opening()>;
  using clock = std::function<std::chrono::steady_clock::time_point()>;

  // first: the opening made at the start. open_again: how to open the
  // port again, or empty where the program may not (a copy whose rights
  // are given up). The console must outlive the port.
  reached_port(console& screen, port_opening first, opener open_again, clock now,
               std::chrono::milliseconds look_interval);

  void write_port(std::uint16_t port, std::uint8_t value) override;

 private:
  void look_again();

  std::unique_ptr<parallel_port> port_;
  simulated_port shown_;
  bool showing_ = false;
  opener open_again_;
  clock now_;
  std::chrono::milliseconds look_interval_;
  std::chrono::steady_clock::time_point next_look_;
};

}  // namespace chaser
