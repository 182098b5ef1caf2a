// A program run on a pseudo-terminal of its own, with nothing between it and
// the reader: every byte it writes to its terminal, as it wrote it. For the
// tests of the real binary and for the bench.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace chaser::testing {

// A program's arguments and environment as execve takes them, made before
// a fork so that the child only executes: the process's environment with
// env (NAME=value), env's settings replacing those of the same name,
// TERM=xterm unless env sets TERM, and the scratch home (scratch_home.h)
// unless env sets its own.
class child_command final {
 public:
  child_command(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  child_command(const child_command&) = delete;
  child_command& operator=(const child_command&) = delete;

  char* const* argv() const { return args_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> arguments_, environment_;
  std::vector<char*> args_, envp_;
};

class pty_run final {
 public:
  // Starts argv (argv[0] a path) on a width x height pseudo-terminal as its
  // controlling terminal, with env (NAME=value) added to the environment,
  // TERM=xterm unless env sets it, and the scratch home. pid() is 0 when it
  // could not be started.
  pty_run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int width = 80, int height = 25);
  // Ends the program if it still runs (SIGTERM, then SIGKILL after a
  // second) and reaps it.
  ~pty_run();
  pty_run(const pty_run&) = delete;
  pty_run& operator=(const pty_run&) = delete;

  pid_t pid() const { return pid_; }
  // Reads what the program writes until its output holds text, it closes
  // its terminal, or timeout passes; returns whether the output holds text.
  bool read_until(const std::string& text, std::chrono::milliseconds timeout);
  // Sends bytes to the program as typed on its terminal; false if they
  // could not all be written.
  bool type(const std::string& bytes);
  // Reads until the program has ended or timeout passes; returns its wait
  // status (as waitpid gives it) once it has ended.
  std::optional<int> wait_for_end(std::chrono::milliseconds timeout);
  // All the program has written so far.
  const std::string& output() const { return output_; }

  // Suspends the terminal's output (tcflow TCOOFF on its own end), or lets
  // it go on; false when that end cannot be opened.
  bool suspend_output(bool suspended);
  // The terminal's local modes (c_lflag), as its own end has them.
  std::optional<unsigned> local_modes() const;

 private:
  // Reads what comes within timeout: 1 when it read some, 0 when nothing
  // came, -1 once the terminal is closed and all it held has been read.
  int read_some(std::chrono::milliseconds timeout);

  pid_t pid_ = 0;
  int terminal_ = -1;
  std::optional<int> status_;
  std::string output_;
};

}  // namespace chaser::testing
