/*
 * Runs a program as a job on a pseudo-terminal, under a forked leader that stands in for a shell.
 * The leader takes the terminal as its controlling one, starts the job in a group of its own and
 * sends the job's pid back through a pipe. After that, tell() sends one-byte commands and waits
 * for their echo, while the test reads the terminal's output into output_ and looks the job up in
 * /proc. Closing the command pipe ends the leader.
 */
#include "job_on_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "pty_run.h"

namespace chaser::testing {
namespace {

// Runs in the job's process, after the fork, in the job's group: the
// terminal on 0, 1 and 2, then the program.
[[noreturn]] void become_the_job(int terminal, char* const* args, char* const* envp) {
  for (int fd = 0; fd < 3; ++fd) dup2(terminal, fd);
  // A terminal already numbered 0 to 2 is one of the program's standard streams and has to stay
  // open.
  if (terminal > 2) close(terminal);
  // An ignored signal stays ignored across execve, so the default is restored for the program.
  signal(SIGTTOU, SIG_DFL);
  execve(args[0], args, envp);
  _exit(127);
}

// The leader: a session of its own on the terminal, the job under it, then
// the commands of the test until it closes them.
[[noreturn]] void lead(int terminal, int commands, int report, job_on_terminal::options how, char* const* args,
                       char* const* envp) {
  setsid();
  ioctl(terminal, TIOCSCTTY, 0);
  // tcsetpgrp from a background group would otherwise stop its caller: the leader on 'b', and the
  // new job, which inherits this.
  signal(SIGTTOU, SIG_IGN);
  termios modes{};
  tcgetattr(terminal, &modes);
  if (how.tostop) modes.c_lflag |= TOSTOP;
  tcsetattr(terminal, TCSANOW, &modes);
  pid_t job = fork();
  if (job == 0) {
    // A group of its own, in the foreground; SIGTTOU is ignored until the
    // program starts.
    setpgid(0, 0);
    tcsetpgrp(terminal, getpgrp());
    if (!how.orphaned) become_the_job(terminal, args, envp);
    // The job's parent ends: its group has no one left to continue it.
    const pid_t grandchild = fork();
    if (grandchild == 0) become_the_job(terminal, args, envp);
    [[maybe_unused]] const ssize_t wrote = write(report, &grandchild, sizeof grandchild);
    _exit(0);
  }
  if (how.orphaned) {
    // Commands are answered only after this wait, so an answered tell() means that the job's first
    // parent is gone.
    waitpid(job, nullptr, 0);
  } else {
    [[maybe_unused]] const ssize_t wrote = write(report, &job, sizeof job);
  }
  for (char command; read(commands, &command, 1) == 1;) {
    if (command == 'b') tcsetpgrp(terminal, getpgrp());
    if (command == 'f') {
      tcsetpgrp(terminal, job);
      // job is the leader's direct child and so the group's number, even when orphaned: with child
      // 50 and grandchild 51, the test is told 51 but the group is 50.
      kill(-job, SIGCONT);
    }
    [[maybe_unused]] const ssize_t done = write(report, &command, 1);
  }
  close(report);
  if (!how.orphaned) waitpid(job, nullptr, 0);
  _exit(0);
}

}  // namespace

job_on_terminal::job_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 options how) {
  const child_command command(argv, env);

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int command_pipe[2], report_pipe[2];
  if (openpty(&terminal_, &near_end_, nullptr, nullptr, &size) != 0) return;
  if (pipe2(command_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(report_pipe, O_CLOEXEC) != 0) return;
  leader_ = fork();
  if (leader_ == 0) {
    close(terminal_);
    // While the leader held this end itself, its read of commands would never see the end of the
    // pipe.
    close(command_pipe[1]);
    close(report_pipe[0]);
    lead(near_end_, command_pipe[0], report_pipe[1], how, command.argv(), command.envp());
  }
  close(command_pipe[0]);
  // Without this the read below could block forever if the leader ended before reporting a pid.
  close(report_pipe[1]);
  commands_ = command_pipe[1];
  pid_t job = 0;
  if (leader_ > 0 && read(report_pipe[0], &job, sizeof job) == sizeof job) job_ = job;
  done_ = report_pipe[0];
}

job_on_terminal::~job_on_terminal() {
  // The kill comes first because the leader waits for a job that is not orphaned before it exits.
  if (job_ > 0 && state() != 0 && state() != 'Z') kill(job_, SIGKILL);
  if (commands_ >= 0) close(commands_);
  if (leader_ > 0) waitpid(leader_, nullptr, 0);
  // An orphaned job was the init's or a subreaper's to reap: it is waited
  // for here, briefly, so that nothing is left running.
  for (int tries = 0; tries < 100 && job_ > 0 && state() != 0 && state() != 'Z'; ++tries) usleep(10'000);
  for (const int fd : {terminal_, near_end_, done_}) {
    if (fd >= 0) close(fd);
  }
}

bool job_on_terminal::tell(char command) {
  char done = 0;
  return write(commands_, &command, 1) == 1 && read(done_, &done, 1) == 1 && done == command;
}

char job_on_terminal::state() const {
  std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name may hold parentheses: in "51 (a) b) T 1" the last one is at 8, so the state is at 10.
  const auto name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() ? 0 : text[name_end + 2];
}

std::chrono::nanoseconds job_on_terminal::processor_time() const {
  std::ifstream schedstat("/proc/" + std::to_string(job_) + "/schedstat");
  long long ns = 0;
  schedstat >> ns;
  return std::chrono::nanoseconds(ns);
}

bool job_on_terminal::read_for(std::chrono::milliseconds timeout, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Earlier output counts too, as output_ is kept between calls; an empty text just collects
    // output until the timeout and gives false.
    if (!text.empty() && output_.find(text) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return !text.empty() && output_.find(text) != std::string::npos;
    pollfd ready{terminal_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) != 1) continue;
    char buffer[4096];
    const ssize_t got = read(terminal_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
  }
}

void job_on_terminal::read_what_waits() {
  for (;;) {
    pollfd ready{terminal_, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1) return;
    char buffer[4096];
    const ssize_t got = read(terminal_, buffer, sizeof buffer);
    if (got <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(got));
  }
}

// The bytes arrive as typed keys, so the terminal's modes decide whether a control character
// becomes a signal.
bool job_on_terminal::type(const std::string& bytes) {
  return write(terminal_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

unsigned job_on_terminal::local_modes() const {
  termios modes{};
  tcgetattr(near_end_, &modes);
  return modes.c_lflag;
}

bool job_on_terminal::suspend_output(bool suspended) const {
  return tcflow(near_end_, suspended ? TCOOFF : TCOON) == 0;
}

}  // namespace chaser::testing
