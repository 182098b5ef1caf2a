#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "scratch_home.h"

extern char** environ;

namespace chaser::testing {
namespace {

std::string_view name_of(std::string_view setting) { return setting.substr(0, setting.find('=')); }

bool sets(const std::vector<std::string>& env, std::string_view name) {
  return std::any_of(env.begin(), env.end(), [&](const std::string& e) { return name_of(e) == name; });
}

// The process's environment with env, env's settings replacing those of
// the same name, TERM=xterm unless env sets TERM, and the scratch home
// where env does not set its own.
std::vector<std::string> child_environment(const std::vector<std::string>& env) {
  std::vector<std::string> settings = env;
  if (!sets(env, "TERM")) settings.emplace_back("TERM=xterm");
  for (const auto& setting : scratch_home_settings()) {
    if (!sets(env, name_of(setting))) settings.push_back(setting);
  }
  std::vector<std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& setting : settings) replaced = replaced || name_of(setting) == name_of(*e);
    if (!replaced) merged.emplace_back(*e);
  }
  merged.insert(merged.end(), settings.begin(), settings.end());
  return merged;
}

}  // namespace

child_command::child_command(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : arguments_(argv), environment_(child_environment(env)) {
  for (auto& a : arguments_) args_.push_back(a.data());
  args_.push_back(nullptr);
  for (auto& e : environment_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

pty_run::pty_run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int width, int height) {
  if (argv.empty()) return;
  // Everything the child needs is made before the fork: after it, the child
  // only executes the program.
  const child_command command(argv, env);

  // What the child says on its terminal when the program cannot be run,
  // for the test's output.
  const std::string unstarted = "pty_run: cannot execute " + argv[0] + "\r\n";

  winsize size{};
  size.ws_row = static_cast<unsigned short>(height);
  size.ws_col = static_cast<unsigned short>(width);
  const pid_t child = forkpty(&terminal_, nullptr, nullptr, &size);
  if (child < 0) return;
  if (child == 0) {
    execve(command.argv()[0], command.argv(), command.envp());
    [[maybe_unused]] const ssize_t said = write(STDERR_FILENO, unstarted.data(), unstarted.size());
    _exit(127);
  }
  pid_ = child;
}

pty_run::~pty_run() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGTERM);
    if (!wait_for_end(std::chrono::seconds(1))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (terminal_ >= 0) close(terminal_);
}

int pty_run::read_some(std::chrono::milliseconds timeout) {
  if (terminal_ < 0) return -1;
  pollfd ready{terminal_, POLLIN, 0};
  const int polled = poll(&ready, 1, static_cast<int>(timeout.count()));
  if (polled == 0 || (polled < 0 && errno == EINTR)) return 0;
  char buffer[4096];
  const ssize_t got = read(terminal_, buffer, sizeof buffer);
  if (got > 0) {
    output_.append(buffer, static_cast<std::size_t>(got));
    return 1;
  }
  // EIO: the program and everything it started have closed the terminal.
  return got < 0 && (errno == EINTR || errno == EAGAIN) ? 0 : -1;
}

bool pty_run::read_until(const std::string& text, std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  // Only the output's tail can newly hold text after a read.
  std::size_t searched = 0;
  for (;;) {
    if (output_.find(text, searched) != std::string::npos) return true;
    searched = output_.size() > text.size() ? output_.size() - text.size() : 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0 || read_some(std::min(left, std::chrono::milliseconds(50))) < 0) {
      return output_.find(text, searched) != std::string::npos;
    }
  }
}

bool pty_run::type(const std::string& bytes) {
  return terminal_ >= 0 && write(terminal_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::optional<int> pty_run::wait_for_end(std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= give_up) break;
    // Reading keeps a program that writes from blocking on a full terminal.
    if (read_some(std::chrono::milliseconds(10)) < 0) usleep(10'000);
  }
  // What the program wrote just before it ended is still to be read.
  if (status_) {
    while (read_some(std::chrono::milliseconds(0)) > 0) {
    }
  }
  return status_;
}

namespace {

// The program's end of the terminal, opened by its name; -1 when it cannot be.
int open_program_end(int terminal) {
  const char* name = terminal >= 0 ? ptsname(terminal) : nullptr;
  return name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}

}  // namespace

bool pty_run::suspend_output(bool suspended) {
  const int program_end = open_program_end(terminal_);
  if (program_end < 0) return false;
  const bool done = tcflow(program_end, suspended ? TCOOFF : TCOON) == 0;
  close(program_end);
  return done;
}

std::optional<unsigned> pty_run::local_modes() const {
  const int program_end = open_program_end(terminal_);
  if (program_end < 0) return std::nullopt;
  termios modes{};
  const bool read = tcgetattr(program_end, &modes) == 0;
  close(program_end);
  if (!read) return std::nullopt;
  return modes.c_lflag;
}

}  // namespace chaser::testing
