/*
 * Routes each write to the real port or to the simulated light on the screen. The constructor's
 * opening and every later look go through take(), which stores either a port or a reason. The
 * quick path of write_port() needs a port and both flags false; write_port_slowly() handles the
 * rest and resets the flags once a byte is taken.
 */
#include "chaser/reached_port.h"

#include "chaser/messages.h"

namespace chaser {

reached_port::reached_port(console& screen, port_opening first, opener open_again, clock now,
                           std::chrono::milliseconds look_interval)
    : shown_(screen, std::string()),
      open_again_(std::move(open_again)),
      now_(std::move(now)),
      look_interval_(look_interval),
      next_look_(now_() + look_interval) {
  take(std::move(first));
}

void reached_port::show_reason(const std::string& reason) {
  shown_.change_reason(reason);
  has_reason_ = true;
}

void reached_port::take(port_opening opened) {
  if (opened.port) {
    // The flags stay as they are, so the next write goes the slow way and blanks the rows if they
    // were drawn.
    port_ = std::move(opened.port);
    return;
  }
  if (opened.failure.final) open_again_ = nullptr;
  if (opened.failure.step == port_step::watching) return;
  show_reason(describe_port_failure(opened.failure));
}

void reached_port::look_again() {
  const auto now = now_();
  if (now < next_look_) return;
  // With an interval of 1000 ms, a look at 5000 ms makes writes before 6000 ms skip the opener.
  next_look_ = now + look_interval_;
  take(open_again_());
}

void reached_port::write_port(std::uint16_t port, std::uint8_t value) {
  // A byte the port takes, after one it took, is all most writes are.
  if (port_ && !showing_ && !has_reason_) {
    port_->write_port(port, value);
    if (port_->obstacle() == port_obstacle::none) return;
  }
  write_port_slowly(port, value, port_ && !showing_ && !has_reason_);
}

void reached_port::write_port_slowly(std::uint16_t port, std::uint8_t value, bool written) {
  if (!port_ && open_again_) look_again();
  if (port_) {
    // A byte already sent by the quick path must not go out twice.
    if (!written) port_->write_port(port, value);
    const port_obstacle obstacle = port_->obstacle();
    if (obstacle == port_obstacle::none) {
      if (showing_) shown_.clear();
      showing_ = has_reason_ = false;
      return;
    }
    if (obstacle == port_obstacle::ppdev_ready) {
      port_.reset();
      if (open_again_) {
        // Makes the look due now; otherwise look_again() could return early.
        next_look_ = now_();
        look_again();
      }
      // The port is back at the first look that finds it alone.
      if (port_) {
        write_port(port, value);
        return;
      }
    } else {
      show_reason(obstacle_reason(obstacle, port_->system_error()));
    }
  }
  if (!has_reason_) return;
  shown_.write_port(port, value);
  showing_ = true;
}

}  // namespace chaser
