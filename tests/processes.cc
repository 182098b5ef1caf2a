/*
 * Runs commands to their end and looks up processes for the tests. run_command() collects both
 * outputs of a child through pipes while it waits for it; the other functions read /proc, and
 * those that ask whether a process has ended or stopped go by its state letter. What they answer
 * holds for the moment of reading only, as a process may change or end right after.
 */
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

// POSIX leaves this declaration to the program. It stands outside the namespace so that it names
// the C library's variable.
extern char** environ;

namespace chaser::testing {
namespace {

// Appends what fd has ready without blocking; false once it is at its end.
bool drain(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    // Relies on O_NONBLOCK being set on fd: otherwise the read after the last available byte would
    // wait.
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else {
      // An empty pipe or an interrupted read gives true, as more may come; zero bytes or another
      // error gives false.
      return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
  }
}

// The state letter of /proc/PID/stat, or nothing once the process is gone.
std::optional<char> process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // pid (name) state ...: the state follows the last parenthesis.
  const auto name_end = line.rfind(')');
  // A name may itself hold spaces and parentheses: in "7 (a) b) S 1" the last one is at index 7
  // and the state at 9. A line cut short gives nothing.
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return std::nullopt;
  return line[name_end + 2];
}

}  // namespace

// With a null status, the output is returned only if the command exits with 0. With a status
// given, the output is returned whatever the ending, and a death by signal N is stored as 128 + N.
// If the command cannot be started, nothing is returned and status is left as it was.
std::optional<std::string> run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                       int* status, std::string* error_output) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0) return std::nullopt;
  if (pipe(err_pipe) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A command that reads its input meets the end at once instead of waiting on the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

  // A setting given replaces the inherited one of its name: getenv() takes
  // the first of a name.
  std::vector<std::string> environment(env.begin(), env.end());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string inherited(*e);
    // The '=' is kept in the name, so that "TERM=" is not taken as replaced by a setting of
    // TERMINFO.
    const std::string name = inherited.substr(0, inherited.find('=') + 1);
    const bool replaced = std::any_of(
        env.begin(), env.end(), [&](const std::string& setting) { return setting.compare(0, name.size(), name) == 0; });
    if (!replaced) environment.push_back(inherited);
  }
  // These point into the strings of argv and environment, so they are filled only once environment
  // has stopped growing, and neither may change before the spawn.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return std::nullopt;
  }
  // Read until the child has ended, not until the pipes close: a tmux
  // server started by the child keeps them open.
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  std::string out, err;
  int wstatus = 0;
  for (;;) {
    pollfd ready[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // Waits 20 ms at most, so a silent child's end is still noticed. Both pipes are emptied each
    // round, or the child could block on a full one.
    poll(ready, 2, 20);
    drain(out_pipe[0], out);
    drain(err_pipe[0], err);
    if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
  }
  // Picks up what the child wrote between the last drain and its end.
  drain(out_pipe[0], out);
  drain(err_pipe[0], err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (status != nullptr) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (error_output != nullptr) *error_output = err;
  if (status == nullptr && !(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) return std::nullopt;
  return out;
}

bool process_ended(pid_t pid) {
  const auto state = process_state(pid);
  // 'Z' is a process that has ended but has not been waited for, which still has its /proc entry.
  return !state || *state == 'Z';
}

// A process that is gone has no state, which compares unequal to 'T' and gives false.
bool process_stopped(pid_t pid) { return process_state(pid) == 'T'; }

// Gives 0 if there is no child or no such parent. Only children started by the parent's main
// thread are listed in this file.
pid_t first_child(pid_t parent) {
  const std::string id = std::to_string(parent);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  pid_t pid = 0;
  children >> pid;
  return pid;
}

// The path is compared as text with the link's target, so it must be absolute and free of symbolic
// links.
bool file_held_open(const std::string& path) {
  namespace fs = std::filesystem;
  // Processes come and go while they are looked at: every step may fail,
  // and a failed one is passed over.
  std::error_code error;
  for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
    const std::string pid = process->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // Kept apart from the outer error, so that a process that vanishes ends its own loop and not
    // the whole search.
    std::error_code gone;
    for (fs::directory_iterator fd(process->path() / "fd", gone); !gone && fd != end; fd.increment(gone)) {
      std::error_code unreadable;
      if (fs::read_symlink(fd->path(), unreadable) == path) return true;
    }
  }
  return false;
}

std::vector<pid_t> processes_with(const std::string& setting) {
  namespace fs = std::filesystem;
  std::vector<pid_t> found;
  // Records in environ end with a NUL. With one put before the first record too, "A=1" matches
  // neither "BA=1" nor "A=12".
  const std::string record = setting + '\0';
  std::error_code error;
  for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
    const std::string pid = process->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(process->path() / "environ", std::ios::binary);
    const std::string environment = '\0' + std::string(std::istreambuf_iterator<char>(file), {});
    if (environment.find('\0' + record) != std::string::npos && !process_ended(std::stoi(pid))) {
      found.push_back(std::stoi(pid));
    }
  }
  return found;
}

}  // namespace chaser::testing
