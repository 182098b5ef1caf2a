// The port the program drives when the real one is out of reach: it shows
// why on the screen and, at every write, what the eight lines would hold.
#pragma once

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

}  // namespace chaser
