// A QEMU guest with Debian's kernel and the program, for the tests of the
// real parallel-port stack: its port at an ISA address watched from outside
// through QEMU's trace of the port's writes, the program's terminal a serial
// line shown in a tmux pane (or the guest's VGA text console), and the guest
// driven over a second serial line (see init beside this file).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace chaser::testing {

struct guest_setup {
  std::string modules = "parport,parport_pc,ppdev";  // loaded, in this order
  std::string user = "root";                         // root, lpuser (in lp) or other
  bool port_held = false;                            // another program claims /dev/parport0 first
  bool vga_console = false;                          // the program on tty1 of a VGA card, not on a serial line
  std::uint16_t port_address = 0x378;
};

// One write to a register of the guest's port, as QEMU's trace saw it.
struct port_write {
  double host_time;  // seconds since the epoch, on the host's clock
  unsigned offset;   // 0 the data register, 1 status, 2 control
  unsigned value;
};

// "kvm" or "tcg": the acceleration chosen for this build's guests, read
// from the file that guest_acceleration wrote.
std::string chosen_acceleration();

// Why this build has no guest (its kernel could not be read), or nothing.
std::optional<std::string> guest_unavailable();

class qemu_guest final {
 public:
  // Starts booting the guest under acceleration ("kvm" or "tcg").
  explicit qemu_guest(const guest_setup& setup, const std::string& acceleration = chosen_acceleration());
  // Powers the guest off, ends QEMU and socat by their pids, and the pane.
  ~qemu_guest();
  qemu_guest(const qemu_guest&) = delete;
  qemu_guest& operator=(const qemu_guest&) = delete;

  // Waits at most patience for the guest's init to be ready to start the
  // program; returns whether it is.
  bool wait_booted(std::chrono::milliseconds patience = std::chrono::seconds(120));
  // How long the boot took, from QEMU's start to the guest's "ready".
  std::chrono::milliseconds boot_time() const { return boot_time_; }

  // Starts the program; from then on writes are the program's.
  void start_program();
  // The pane that shows the program's serial terminal (not with vga_console).
  tmux_session& pane() { return *pane_; }
  // The program's exit status, once it has ended (waits at most timeout).
  std::optional<int> exit_status(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Every write to the port's registers since start_program().
  std::vector<port_write> writes_since_start() const;
  // The values written to the data register since start_program().
  std::vector<unsigned> data_since_start() const;
  // The cells of the text console (vga_console): its glyph and attribute
  // bytes, row after row; empty when the guest did not answer.
  std::vector<std::uint8_t> console_cells();
  // Presses and releases a key of the guest's PC keyboard (a QMP qcode).
  void press_key(const std::string& qcode);

 private:
  std::optional<std::string> control_line(const std::string& prefix, std::chrono::milliseconds timeout);
  void control_send(const std::string& line);
  std::string qmp(const std::string& command);

  std::string directory_;
  pid_t qemu_ = 0;
  int control_ = -1;  // the guest's ttyS0
  int qmp_ = -1;
  std::string received_;  // from the control line, not yet taken
  std::unique_ptr<tmux_session> pane_;
  bool booted_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::milliseconds boot_time_{0};
  double program_start_ = 0;
  std::optional<int> exit_status_;
};

}  // namespace chaser::testing
