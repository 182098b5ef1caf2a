#include "device/terminal/terminal_owner.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "device/call_log.h"
#include "device/terminal/terminal_restore.h"

namespace chaser {

// A terminal that is not the program's controlling one is taken as its own.
bool terminal_owner::in_foreground() const {
  const pid_t holder = tcgetpgrp(input_fd_);
  return holder < 0 || holder == getpgrp();
}

void terminal_owner::lose_terminal() {
  give_back_as(terminal_state::given_back, false);
  // What waits may end in the middle of a sequence, but the terminal is
  // another's now; the whole screen is drawn when it is taken again.
  writer_.drop_pending();
  lost_ = true;
}

void terminal_owner::give_back_as(terminal_state to, bool on_screen, std::string_view after) {
  const bool was_ours = state_ == terminal_state::ours;
  forget_terminal_restore();
  state_ = to;
  frame_pending_ = false;
  if (!was_ours || !on_screen) return;
  // Nothing else can be done where the terminal refuses its modes back.
  if (found_modes_known_ && tcsetattr(input_fd_, TCSANOW, &found_modes_) != 0) log_failed_call("tcsetattr", errno);
  writer_.write(give_back_bytes() + std::string(after));
}

bool terminal_owner::read_keys() {
  constexpr std::size_t READ_CHUNK = 1024;
  unsigned char chunk[READ_CHUNK];
  const ssize_t got = ::read(input_fd_, chunk, sizeof chunk);
  if (got > 0) {
    keys_.arrived(std::span<const unsigned char>(chunk, static_cast<std::size_t>(got)), read_time_());
    return true;
  }
  const int failure = got < 0 ? errno : 0;
  // Another reader took the keys first.
  if (failure == EAGAIN) return true;
  // In the background the kernel refuses the read: it sends SIGTTIN, which
  // cuts the read short, or, where the program's group cannot be stopped,
  // fails it with EIO. Either goes back to the loop, the signal with it.
  if (failure == EINTR || failure == EIO) {
    read_refused();
    if (failure == EINTR || !reads_keys()) return true;
  }
  // In raw mode a terminal reads no end of file, and fails a read of the
  // program in its foreground only once it has hung up.
  return false;
}

void terminal_owner::read_refused() {
  if (state_ == terminal_state::ours && !in_foreground()) lose_terminal();
}

terminal_owner::~terminal_owner() {
  if (state_ != terminal_state::ours) return;
  // Ended by a signal or a failure: nothing waits for the terminal any
  // more. What it takes at once of what is pending goes first, then the
  // give-back, without waiting (on a file that may block, each write is
  // bounded).
  writer_.write_pending();
  give_back_as(terminal_state::ended, true);
  writer_.write_pending();
}

void terminal_owner::take() {
  if (state_ == terminal_state::not_taken && in_foreground()) take_now();
}

void terminal_owner::take_now() {
  if (!found_modes_known_) found_modes_known_ = tcgetattr(input_fd_, &found_modes_) == 0;
  set_program_modes();
  writer_.open(output_fd_);
  if (found_modes_known_) {
    // A fault's handler cannot bound a write: on a file that may block, it
    // puts back only the modes.
    prepare_terminal_restore(writer_.fd(), found_modes_, writer_.may_block() ? std::string() : give_back_bytes());
  }
  state_ = terminal_state::ours;
  next_ = next_show::taking;
}

// The modes the program runs the terminal in, made from those it was found
// in: no signal keys, no echo, no line editing, eight-bit bytes with no
// parity, Enter a carriage return as on the PC. Set without waiting for
// output. A terminal that refuses them with EIO is gone (modes_failure_);
// one that refuses them otherwise runs in the modes it has, logged.
void terminal_owner::set_program_modes() {
  if (!found_modes_known_) return;
  termios modes = found_modes_;
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(input_fd_, TCSANOW, &modes) == 0) return;
  // Cut short by SIGTTOU, the program in the background: the terminal is
  // another's, which the next show finds.
  if (errno == EINTR) return;
  log_failed_call("tcsetattr", errno);
  if (errno == EIO) modes_failure_ = EIO;
}

void terminal_owner::show() {
  // A job that runs in the background is brought to the foreground with no
  // signal (a shell continues only a stopped one): the terminal is asked,
  // at each show while it is not the program's.
  if (state_ != terminal_state::ours) {
    if (state_ != terminal_state::ended && in_foreground()) take_again();
    return;
  }
  frame_pending_ = false;
  // While the terminal takes no output, the changes wait in the grid.
  if (!writer_.blocked()) draw();
}

bool terminal_owner::draw() {
  // Without TOSTOP the kernel lets a program in the background write over
  // the job in the foreground: the owner looks before a frame, at most
  // every FOREGROUND_LOOK_INTERVAL, a system call less for most steps.
  const time_point now = std::chrono::steady_clock::now();
  if (now - last_foreground_look_ >= FOREGROUND_LOOK_INTERVAL) {
    last_foreground_look_ = now;
    if (!in_foreground()) {
      lose_terminal();
      return false;
    }
  }
  last_frame_ = now;
  const text_grid::all_changes taken = grid_.changes();
  const next_show next = next_;
  bytes_.clear();
  if (next == next_show::taking) bytes_ += type_.enter_screen;
  if (next == next_show::whole_and_modes) set_program_modes();
  if (next == next_show::changes) {
    output_.changes(grid_, bytes_);
  } else {
    winsize size{};
    if (ioctl(writer_.fd(), TIOCGWINSZ, &size) != 0) size = {};
    output_.resize(size.ws_row, size.ws_col);
    output_.whole(grid_, bytes_);
  }
  next_ = next_show::changes;
  if (bytes_.empty()) return false;
  // What the terminal takes none of is left in the grid, as changes to show.
  if (!writer_.offer(bytes_)) {
    grid_.note_changes(taken);
    next_ = next;
    output_.forget_cursor();
  }
  return true;
}

void terminal_owner::show_at_frame_rate() {
  if (state_ == terminal_state::ours) {
    frame_pending_ = true;
  } else {
    show();
  }
}

void terminal_owner::ring_bell() {
  if (state_ == terminal_state::ours && !writer_.blocked()) writer_.write(type_.bell);
}

void terminal_owner::give_back_for_good() {
  if (state_ == terminal_state::ended) return;
  // The normal screen is cleared too: it may show what was there before
  // the program started.
  give_back_as(terminal_state::ended, true, type_.clear);
}

void terminal_owner::give_back_for_stop() {
  // In the background, the terminal is another's already.
  if (state_ == terminal_state::ours) give_back_as(terminal_state::given_back, in_foreground());
}

void terminal_owner::take_again() {
  if (state_ == terminal_state::ended) return;
  // Whatever stopped the program, the shell may have set its own modes
  // meanwhile and drawn on the screen: both are the program's again.
  if (!in_foreground()) {
    if (state_ == terminal_state::ours) give_back_as(terminal_state::given_back, false);
    return;
  }
  take_now();
  show();
}

terminal_events::output_need terminal_owner::output_needs() const {
  return {.when_writable = writer_.waits_for_writable(),
          .before_sleep = frame_pending_ && !writer_.blocked(),
          .at = frame_pending_ && !writer_.blocked() ? std::min(writer_.retry_at(), last_frame_ + FRAME_INTERVAL)
                                                     : writer_.retry_at()};
}

void terminal_owner::send_output() {
  writer_.write_pending();
  if (writer_.pending()) return;
  // The terminal has taken what was kept, or said it takes output: it is
  // shown the grid as it is now.
  frame_pending_ = false;
  if (state_ != terminal_state::ours || !draw()) writer_.nothing_to_send();
}

}  // namespace chaser
