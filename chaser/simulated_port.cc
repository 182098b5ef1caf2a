#include "chaser/simulated_port.h"

#include "chaser/constants.h"
#include "chaser/screen_texts.h"

namespace chaser {

void simulated_port::write_port(std::uint16_t port, std::uint8_t value) {
  if (port != PARALLEL_DATA_PORT) return;
  if (!reason_shown_) {
    screen_.move_cursor(PORT_PROBLEM_ROW, 1);
    screen_.write_text(std::string(PORT_PROBLEM_LABEL.view()) + reason_, true);
    reason_shown_ = true;
  }
  std::string light(SIMULATED_LIGHT_LABEL.view());
  for (int line = 0; line < 8; ++line) {
    if (line > 0) light += ' ';
    light += (value >> line) & 1 ? LINE_HIGH.view() : LINE_LOW.view();
  }
  screen_.move_cursor(SIMULATED_LIGHT_ROW, 1);
  screen_.write_text(light, true);
}

}  // namespace chaser
