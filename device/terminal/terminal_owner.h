// The one owner of the terminal: it takes the terminal and gives it back,
// sets its modes, shows the text grid on it through an output that never
// blocks (grid_output.h, terminal_output.h), reads its keys into the
// keyboard buffer, and keeps what a fault's handler puts back
// (terminal_restore.h).
//
// The terminal is the program's, in its modes (no echo, no line editing, no
// signal keys, eight-bit bytes with no parity), on the alternate screen where there is one,
// the cursor hidden, from the first show after take() to give_back_for_good(),
// but while the program is stopped or in the background. Once another
// process group has the terminal in the foreground, the owner draws nothing
// and reads no key: it lets the terminal go, and the program's wait stops
// the program as a read in the background would (SIGTTIN), until it is
// continued in the foreground; where the program's group cannot be stopped, it takes the
// terminal again once it has the foreground again. Every way out of
// the program goes through the owner: q (give_back_for_good), an ending
// signal or a failure (the destructor, which does not wait for output),
// each through one give-back (give_back_as()); a fault through the restore
// prepared for its handler (terminal_restore.h).
#pragma once

#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "device/keys/terminal_keys.h"
#include "device/terminal/grid_output.h"
#include "device/terminal/terminal_events.h"
#include "device/terminal/terminal_output.h"
#include "device/terminal/terminal_type.h"
#include "device/terminal/text_grid.h"

namespace chaser {

class terminal_owner final : public terminal_events {
 public:
  // input_fd and output_fd must be a terminal of type (the same one as a
  // rule), written through writer, which opens output_fd at the first take;
  // nothing is written before the first show(). grid is what is shown, keys
  // where the keys read go, read_time the time each byte is read at. None
  // is owned.
  terminal_owner(text_grid& grid, const terminal_type& type, terminal_output& writer, terminal_keys& keys,
                 int input_fd = 0, int output_fd = 1, terminal_keys::clock read_time = std::chrono::steady_clock::now)
      : grid_(grid),
        type_(type),
        output_(type),
        writer_(writer),
        keys_(keys),
        read_time_(std::move(read_time)),
        input_fd_(input_fd),
        output_fd_(output_fd) {}
  ~terminal_owner();
  terminal_owner(const terminal_owner&) = delete;
  terminal_owner& operator=(const terminal_owner&) = delete;

  // Takes the terminal if the program is in the foreground; in the
  // background, it is taken once the program is brought to the foreground.
  void take();
  // Shows what changed in the grid since the last show, in one write; or the
  // whole grid after a take, a resize, blanked() or redraw_whole(). What the
  // terminal takes none of stays as changes in the grid, shown once it
  // takes output again; of a write it takes a part of, the rest is kept
  // and goes first. While the terminal is not the program's, takes it if the
  // program has come to the foreground, else shows nothing.
  void show();
  // As show(), at most FRAME_INTERVAL after the last frame shown, and
  // before the program next waits (output_needs()): steps that follow each
  // other with no wait reach the terminal at the rate it can show them,
  // and a step followed by a wait is shown as the wait begins.
  void show_at_frame_rate();
  static constexpr std::chrono::microseconds FRAME_INTERVAL{1'000'000 / 60};
  // How long the owner may go on drawing, at most, on a terminal whose
  // foreground another process group took without stopping the program.
  static constexpr std::chrono::milliseconds FOREGROUND_LOOK_INTERVAL{50};
  // The grid was blanked: so is the screen at the next show().
  void blanked() { due(next_show::whole); }
  // Has the next show() draw the whole screen again, with plain attributes,
  // the cursor hidden and the program's modes set again, whatever other
  // programs did to the terminal.
  void redraw_whole() { due(next_show::whole_and_modes); }
  // Rings the bell, unless the terminal is not taking output.
  void ring_bell();
  // Gives the terminal back for good: the modes it was found in at once,
  // then the normal screen, blank, the cursor visible at the top left, on
  // their way to the terminal (output_needs() tells what is left). The last
  // operation.
  void give_back_for_good();

  int input_fd() const override { return input_fd_; }
  bool reads_keys() const override { return state_ == terminal_state::ours; }
  bool read_keys() override;
  bool lost_to_another_group() override { return std::exchange(lost_, false); }
  void give_back_for_stop() override;
  void take_again() override;
  void resized() override { due(next_show::whole); }
  bool gone() const override { return modes_failure_ != 0 || writer_.failure() != 0; }
  int output_fd() const override { return writer_.fd(); }
  output_need output_needs() const override;
  void send_output() override;

 private:
  enum class terminal_state {
    not_taken,   // before take(), or taken in the background and not yet the program's
    ours,        // in the program's modes, in the foreground
    given_back,  // for a stop, or on going on in the background
    ended,
  };
  // What the next show() draws, each more than the one before.
  enum class next_show { changes, whole, whole_and_modes, taking };

  void due(next_show next) {
    if (next > next_) next_ = next;
  }
  void take_now();
  // A read was refused (cut short by a signal of job control, or EIO): the
  // terminal may have gone to another process group, and then it is the
  // program's no more and its keys are not read.
  void read_refused();
  void set_program_modes();
  bool in_foreground() const;
  // The bytes that leave the screen as the program found it: the normal
  // screen again, plain attributes, the cursor shown.
  std::string give_back_bytes() const { return type_.leave_screen + type_.plain + type_.show_cursor; }
  // The give-back of the normal flow, for a stop, q, the end by a signal or
  // a failure (the destructor) and the loss of the terminal:
  // from now on the terminal is not the program's (to is given_back or
  // ended), a fault's handler puts nothing back and no frame is pending.
  // Where it was the program's and on_screen, the modes it was found in
  // are set again at once, then give_back_bytes() and after are written.
  void give_back_as(terminal_state to, bool on_screen, std::string_view after = {});
  // Another process group has the terminal: it is no longer the program's,
  // nothing of the program's is written to it, and the program is to stop
  // as SIGTTIN would stop it (lost_to_another_group()).
  void lose_terminal();
  // Offers the terminal what the next show draws; false when there was
  // nothing to draw.
  bool draw();

  text_grid& grid_;
  const terminal_type& type_;
  grid_output output_;
  terminal_output& writer_;
  terminal_keys& keys_;
  terminal_keys::clock read_time_;
  int input_fd_;
  int output_fd_;
  terminal_state state_ = terminal_state::not_taken;
  next_show next_ = next_show::taking;
  bool lost_ = false;           // lose_terminal() since the last lost_to_another_group()
  bool frame_pending_ = false;  // show_at_frame_rate() was asked and nothing shown since
  time_point last_frame_{};     // when a frame was last drawn
  time_point last_foreground_look_{};
  termios found_modes_{};  // the terminal's modes before the program took it
  bool found_modes_known_ = false;
  int modes_failure_ = 0;  // EIO once the terminal refused the program's modes as one gone
  std::string bytes_;      // a show's output, kept for its room
};

}  // namespace chaser
