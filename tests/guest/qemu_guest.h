// A QEMU guest with Debian's kernel and the program, for the tests of the
// real parallel-port stack: its ports at ISA addresses watched from outside
// through QEMU's trace of the writes to its I/O space, the program's
// terminal a serial line shown in a tmux pane (or the guest's VGA text console), and the guest
// driven over a second serial line (see init beside this file).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace chaser::testing {

struct guest_setup {
  std::string modules = "parport,parport_pc,ppdev";  // loaded, in this order (lp too, if named)
  std::string user = "root";                         // root, lpuser (in lp), other, or lastlp (in adm and lp)
  std::string held_node{};                           // a node another program claims first (parport0), or none
  bool held_exclusively = false;                     // that program asks for the port alone first (PPEXCL)
  std::string removed_node{};                        // a node removed before the program starts, or none
  std::string printing_to{};                         // a printer node lp prints "U"s to all along (lp0), or none
  bool set_user_id = false;                          // the user runs a set-user-ID root copy of the program
  bool vga_console = false;                          // the program on tty1 of a VGA card, not on a serial line
  std::string writing_node{};                        // a node another program writes every 5 ms (parport0), or none,
                                                     // and so a pacer writes PACE_PORT every 5 ms
  std::string sharing_node{};                        // a node another program shares politely (parport0), or none
  std::string reopening_node{};                      // a node another program opens, claims, writes, releases and
                                                     // closes for each use, every 2 ms (parport0), or none
  std::string reopening_pace{};                      // how the reopening program uses the port: "HELD_US,FREE_US",
                                                     // or none for 1 ms held and 20 ms free
  bool without_sys = false;                          // /sys unmounted before the program starts
  bool inputs_left = false;                          // before the start another program leaves the data lines of
                                                     // the port at 0x378 as inputs (PPDATADIR 1)
  bool set_group_id = false;                         // the user runs a set-group-ID lp copy of the program
  int processors = 1;                                // the guest's processors
  std::string node_case{};  // the node of 0x378 made other-minor, link-to-other, link-to-ours, root-0600 or lp-0600
  // The guest's ISA ports. One is found by parport_pc itself, as on a PC,
  // but with lp loaded; two are given to it in this order (io=), so the
  // first is parport0.
  std::vector<std::uint16_t> ports = {0x378};
};

// The diagnostic port that the guest's pacer writes every 5 ms without
// ppdev, beside a writer (guest_setup::writing_node).
inline constexpr unsigned PACE_PORT = 0x80;

// One write to a register of one of the guest's ports, or to PACE_PORT, as
// QEMU's trace saw it.
struct port_write {
  double host_time;  // seconds since the epoch, on the host's clock
  unsigned port;     // the port's base address: 0x378, 0x278, or PACE_PORT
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
  // program; returns whether it is. A guest that could not set its case up
  // says why on standard output, and is not.
  // The patience is a guard against a guest that hangs, long enough for a
  // boot on a machine whose every processor is busy.
  bool wait_booted(std::chrono::milliseconds patience = std::chrono::seconds(240));
  // Whether the last wait_booted ended with no word from the guest at all:
  // its boot hung before its init could say anything.
  bool said_nothing() const { return said_nothing_; }
  // How long the boot took, from QEMU's start to the guest's "ready".
  std::chrono::milliseconds boot_time() const { return boot_time_; }

  // Starts the program; from then on writes are the program's. Once it has
  // ended, starts it again, and writes are the new copy's.
  void start_program();
  // When start_program() was called, on the host's clock as port_write's.
  double program_start() const { return program_start_; }
  // The pane that shows the program's serial terminal (not with vga_console).
  tmux_session& pane() { return *pane_; }
  // The program's exit status, once it has ended (waits at most timeout).
  std::optional<int> exit_status(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Every write to a register of any of the guest's ports since start_program().
  std::vector<port_write> writes_since_start() const;
  // Every write to a register of any of the guest's ports since its boot.
  std::vector<port_write> all_writes() const;
  // The values written to the data register of the port at base since start_program().
  std::vector<unsigned> data_since_start(unsigned base = 0x378) const;
  // The bytes the port of setup.ports[index] has printed since the boot:
  // what the emulator sent on at each strobe.
  std::string printed(std::size_t index = 0) const;
  // The running program's Uid, Gid and Groups lines of /proc/PID/status,
  // tabs as spaces ("Uid: 1001 1001 1001 1001 Gid: ... Groups: 1001"), or
  // nothing when the guest did not answer.
  std::optional<std::string> program_ids();
  // The devices of each port in the kernel's list, one "parportN: NAME ..."
  // after the other ("parport0: active lp parport1: active lp").
  std::optional<std::string> port_devices();
  // The cells of the text console (vga_console): its glyph and attribute
  // bytes, row after row; empty when the guest did not answer.
  std::vector<std::uint8_t> console_cells();
  // Presses and releases a key of the guest's PC keyboard (a QMP qcode).
  void press_key(const std::string& qcode);
  // Sends one of the init's requests ("stops 5", "release", "print 1000",
  // "claim parport0", "rmmod", "modprobe", "oopses", "pread") and returns the rest of its answer, the line that
  // begins with "guest: " and answer; nothing when none came within timeout.
  std::optional<std::string> ask(const std::string& request, const std::string& answer,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  std::optional<std::string> control_line(const std::string& prefix, std::chrono::milliseconds timeout);
  void control_send(const std::string& line);
  std::string qmp(const std::string& command);

  std::string directory_;
  pid_t qemu_ = 0;
  int control_ = -1;  // the guest's ttyS0
  int qmp_ = -1;
  std::string received_;                 // from the control line, not yet taken
  std::deque<std::string> passed_over_;  // the last lines that were not the init's
  std::unique_ptr<tmux_session> pane_;
  bool booted_ = false;
  bool said_nothing_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::milliseconds boot_time_{0};
  double program_start_ = 0;
  std::optional<int> exit_status_;
};

}  // namespace chaser::testing
