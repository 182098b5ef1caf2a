#include "chaser/simulated_port.h"

#include "chaser/constants.h"
#include "chaser/messages.h"

namespace chaser {
namespace {

// The eight lines, D0 first, one cell each with a blank between them.
constexpr std::size_t LIGHT_CELLS = 8 * 2 - 1;

}  // namespace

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
    // The shift brings each line's bit lowest, D0 first: value 4 lights only the third cell, D2.
    light += (value >> line) & 1 ? LINE_HIGH.view() : LINE_LOW.view();
  }
  screen_.move_cursor(SIMULATED_LIGHT_ROW, 1);
  screen_.write_text(light, true);
}

// Blanks as wide as what was drawn: a line end erases nothing.
void simulated_port::blank_reason() {
  screen_.move_cursor(PORT_PROBLEM_ROW, 1);
  screen_.write_text(std::string(PORT_PROBLEM_LABEL.view().size() + reason_.size(), ' '), true);
  reason_shown_ = false;
}

void simulated_port::clear() {
  blank_reason();
  screen_.move_cursor(SIMULATED_LIGHT_ROW, 1);
  screen_.write_text(std::string(SIMULATED_LIGHT_LABEL.view().size() + LIGHT_CELLS, ' '), true);
}

void simulated_port::change_reason(std::string_view reason) {
  if (reason == reason_) return;
  // Blank before replacing: the old reason's length sets how many cells are erased.
  if (reason_shown_) blank_reason();
  reason_ = reason;
}

}  // namespace chaser
