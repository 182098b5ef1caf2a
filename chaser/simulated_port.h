// The port the program drives when the real one is out of reach: it shows
// why on the screen and, at every write, what the eight lines would hold.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device/console.h"
#include "device/parallel_port.h"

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

// A real port that may hold bytes back (see parallel_port::held_back):
// while it does, the light runs on the screen as on a simulated_port, with
// the port's reason on row 12; when the port takes the bytes again, the
// two rows are blanked.
class yielding_port final : public parallel_port {
 public:
  // The console must outlive the port.
  yielding_port(console& screen, std::unique_ptr<parallel_port> port) : port_(std::move(port)), shown_(screen, {}) {}

  void write_port(std::uint16_t port, std::uint8_t value) override;

 private:
  std::unique_ptr<parallel_port> port_;
  simulated_port shown_;
  bool showing_ = false;
};

}  // namespace chaser
