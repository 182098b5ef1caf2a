#include "qemu_guest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "scratch_path.h"
#include "unix_sockets.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

double host_clock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

std::string chosen_acceleration() {
  std::ifstream file(GUEST_DIR "/acceleration");
  std::string acceleration;
  return file >> acceleration ? acceleration : "tcg";
}

std::optional<std::string> guest_unavailable() {
  std::ifstream file(GUEST_DIR "/unavailable");
  std::string reason;
  if (std::getline(file, reason)) return reason;
  return std::nullopt;
}

qemu_guest::qemu_guest(const guest_setup& setup, const std::string& acceleration) {
  // The guest's sockets live in its folder: a short one, whatever TMPDIR is.
  std::string directory = socket_template("chaser-guest-");
  directory_ = mkdtemp(directory.data()) != nullptr ? directory : "";
  const int listener = listen_at(directory_ + "/control");

  std::vector<std::string> command = {"qemu-system-x86_64",
                                      "-machine",
                                      "pc,accel=" + acceleration,
                                      "-m",
                                      "256",
                                      "-smp",
                                      std::to_string(setup.processors),
                                      "-nodefaults",
                                      "-no-reboot",
                                      "-display",
                                      "none",
                                      "-vga",
                                      setup.vga_console ? "std" : "none",
                                      "-kernel",
                                      GUEST_DIR "/vmlinuz",
                                      "-initrd",
                                      GUEST_DIR "/initramfs.cpio.gz",
                                      "-chardev",
                                      "socket,id=control,path=" + directory_ + "/control",
                                      "-serial",
                                      "chardev:control",
                                      "-qmp",
                                      "unix:" + directory_ + "/qmp,server=on,wait=off",
                                      "-d",
                                      "trace:memory_region_ops_write",
                                      "-D",
                                      directory_ + "/trace",
                                      "-msg",
                                      "timestamp=on"};
  // Each port on its usual interrupt line; the trace of every write to the
  // I/O space names the register by its address, whichever port it is.
  std::string io;
  for (std::size_t i = 0; i < setup.ports.size(); ++i) {
    char port[96];
    std::snprintf(port, sizeof port, "isa-parallel,chardev=lpt%zu,iobase=0x%x,irq=%d", i, setup.ports[i],
                  setup.ports[i] == 0x278 ? 5 : 7);
    // What the port prints goes to a file of the guest's folder.
    command.insert(command.end(),
                   {"-chardev", "file,id=lpt" + std::to_string(i) + ",path=" + directory_ + "/lpt" + std::to_string(i),
                    "-device", port});
    char address[16];
    std::snprintf(address, sizeof address, "%s0x%x", io.empty() ? "" : ",", setup.ports[i]);
    io += address;
  }
  std::string terminal = "tty1";
  if (!setup.vga_console) {
    // socat listens in the pane before QEMU connects, so that nothing the
    // program writes is lost. A watcher beside it removes the guest's
    // folder and ends the pane's tmux server, and so socat, once this
    // test's process is gone, also when it was killed and never ran its
    // destructors.
    const std::string socket = directory_ + "/terminal";
    const std::string watcher = "(while kill -0 " + std::to_string(getpid()) +
                                " 2>/dev/null; do sleep 0.5; done; rm -rf " + directory_ + "; tmux kill-server) & ";
    pane_ = std::make_unique<tmux_session>(
        std::vector<std::string>{"sh", "-c", watcher + "exec socat UNIX-LISTEN:" + socket + " -,raw,echo=0"},
        std::vector<std::string>{});
    struct stat listening {};
    // On a loaded machine the pane's server and socat take a while to start.
    tmux_session::wait_until([&] { return stat(socket.c_str(), &listening) == 0; }, std::chrono::seconds(60));
    command.insert(command.end(), {"-chardev", "socket,id=terminal,path=" + socket, "-serial", "chardev:terminal"});
    terminal = "ttyS1";
  }
  // The case, for the guest's init (see init beside this file); an empty
  // setting is "none".
  // no_timer_check: an emulated machine starved of the host's processors
  // fails the kernel's check of its timer interrupt at boot and panics
  // ("IO-APIC + timer doesn't work!"), as it does on a busy machine.
  std::string kernel_line = "console=ttyS0 quiet loglevel=1 panic=-1 no_timer_check";
  const auto set = [&](const std::string& name, const std::string& value) {
    kernel_line += " chaser." + name + "=" + (value.empty() ? std::string("none") : value);
  };
  set("modules", setup.modules);
  // With lp, a port found by parport_pc itself (through ACPI) keeps its
  // interrupt line whatever irq= says: the port is given (io=), so that
  // irq=none holds.
  const bool printer = ("," + setup.modules + ",").find(",lp,") != std::string::npos;
  set("ports", setup.ports.size() == 1 && !printer ? "auto" : io);
  set("user", setup.user);
  set("hold", setup.held_node);
  set("exclusive", setup.held_exclusively ? "1" : "0");
  set("remove", setup.removed_node);
  set("print", setup.printing_to);
  set("setuid", setup.set_user_id ? "1" : "0");
  set("writer", setup.writing_node);
  set("sharer", setup.sharing_node);
  set("node", setup.node_case);
  set("reopener", setup.reopening_node);
  if (!setup.reopening_pace.empty()) set("pace", setup.reopening_pace);
  set("sys", setup.without_sys ? "0" : "1");
  set("inputs", setup.inputs_left ? "1" : "0");
  set("setgid", setup.set_group_id ? "1" : "0");
  set("terminal", terminal);
  command.insert(command.end(), {"-append", kernel_line});

  std::vector<char*> args;
  for (auto& a : command) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string log = directory_ + "/qemu.log";
  started_ = std::chrono::steady_clock::now();
  qemu_ = fork();
  if (qemu_ == 0) {
    // QEMU ends with the test, also when the test is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || out < 0) _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (qemu_ < 0) qemu_ = 0;

  pollfd connecting{listener, POLLIN, 0};
  if (qemu_ != 0 && poll(&connecting, 1, 10'000) == 1) control_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
}

qemu_guest::~qemu_guest() {
  if (booted_) control_send("off");
  if (qemu_ != 0) {
    int status;
    const bool ended =
        booted_ && tmux_session::wait_until([&] { return waitpid(qemu_, &status, WNOHANG) == qemu_; }, 3s);
    if (!ended) {
      kill(qemu_, SIGKILL);
      waitpid(qemu_, &status, 0);
    }
  }
  if (control_ >= 0) close(control_);
  if (qmp_ >= 0) close(qmp_);
  if (pane_) {
    if (const pid_t socat = pane_->command_pid(); socat > 0) kill(socat, SIGTERM);
    pane_.reset();
  }
  if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

bool qemu_guest::wait_booted(std::chrono::milliseconds patience) {
  if (booted_) return true;
  const auto line = control_line("guest: ", patience);
  said_nothing_ = !line;
  if (line == "guest: ready") {
    booted_ = true;
    boot_time_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  } else if (line) {
    std::printf("%s\n", line->c_str());
  } else {
    // No word from the guest's init: what its kernel said, and what QEMU
    // said, if it ended.
    for (const auto& said : passed_over_) std::printf("guest's kernel: %s\n", said.c_str());
    std::ifstream log(directory_ + "/qemu.log");
    for (std::string said; std::getline(log, said);) std::printf("qemu: %s\n", said.c_str());
  }
  return booted_;
}

void qemu_guest::start_program() {
  program_start_ = host_clock();
  exit_status_.reset();
  control_send("go");
}

std::optional<int> qemu_guest::exit_status(std::chrono::milliseconds timeout) {
  if (!exit_status_) {
    if (const auto line = control_line("guest: exit ", timeout)) exit_status_ = std::stoi(line->substr(12));
  }
  return exit_status_;
}

std::optional<std::string> qemu_guest::control_line(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Lines the guest's kernel prints between the init's are passed over.
    for (std::size_t end; (end = received_.find('\n')) != std::string::npos;) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (const auto at = line.find(prefix); at != std::string::npos) return line.substr(at);
      // The kernel's last words are kept for a boot that fails (a panic).
      if (!line.empty()) passed_over_.push_back(std::move(line));
      if (passed_over_.size() > 20) passed_over_.pop_front();
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (control_ < 0 || left <= 0ms || !receive(control_, received_, std::min(left, 100ms))) return std::nullopt;
  }
}

std::string qemu_guest::printed(std::size_t index) const {
  std::ifstream file(directory_ + "/lpt" + std::to_string(index), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void qemu_guest::control_send(const std::string& line) { send_all(control_, line + "\n"); }

}  // namespace chaser::testing
