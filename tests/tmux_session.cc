#include "tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "scratch_path.h"

extern char** environ;

namespace chaser::testing {
namespace {

// Appends what fd has ready without blocking; false once it is at its end.
bool drain(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else {
      return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
  }
}

// The folder of this process's tmux servers, under TMPDIR: their sockets
// (the servers' TMUX_TMPDIR) and a folder per session. Made at the first
// session, removed when the process ends; a watcher started with it ends
// the servers and removes the folder also when the process is killed and
// never gets that far.
class sessions_folder final {
 public:
  static const std::string& path() {
    static sessions_folder folder;
    return folder.path_;
  }
  sessions_folder(const sessions_folder&) = delete;
  sessions_folder& operator=(const sessions_folder&) = delete;

 private:
  sessions_folder() {
    std::string name = scratch_template("chaser-tmux-");
    if (mkdtemp(name.data()) == nullptr) return;
    path_ = name;
    start_watcher();
  }
  // A forked child that exits leaves the folder to its parent.
  ~sessions_folder() {
    std::error_code ignored;
    if (!path_.empty() && getpid() == owner_) std::filesystem::remove_all(path_, ignored);
  }

  // A process of its own session, so that it outlives this one's group.
  void start_watcher() const {
    const std::string script = "while kill -0 " + std::to_string(getpid()) +
                               " 2>/dev/null; do sleep 1; done; "
                               "for s in \"$0\"/tmux-*/*; do [ -S \"$s\" ] && tmux -S \"$s\" kill-server; done; "
                               "rm -rf \"$0\"";
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    const char* argv[] = {"sh", "-c", script.c_str(), path_.c_str(), nullptr};
    pid_t watcher;
    posix_spawn(&watcher, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }

  std::string path_;
  pid_t owner_ = getpid();
};

}  // namespace

std::optional<std::string> run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                       int* status, std::string* error_output) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0) return std::nullopt;
  if (pipe(err_pipe) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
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
    const std::string name = inherited.substr(0, inherited.find('=') + 1);
    const bool replaced = std::any_of(
        env.begin(), env.end(), [&](const std::string& setting) { return setting.compare(0, name.size(), name) == 0; });
    if (!replaced) environment.push_back(inherited);
  }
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
    poll(ready, 2, 20);
    drain(out_pipe[0], out);
    drain(err_pipe[0], err);
    if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
  }
  drain(out_pipe[0], out);
  drain(err_pipe[0], err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (status != nullptr) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (error_output != nullptr) *error_output = err;
  if (status == nullptr && !(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) return std::nullopt;
  return out;
}

tmux_session::tmux_session(const std::vector<std::string>& command, const std::vector<std::string>& env, int width,
                           int height) {
  static std::atomic<int> sessions{0};
  const std::string id = std::to_string(getpid()) + "-" + std::to_string(sessions++);
  socket_ = "chaser-test-" + id;
  sockets_ = sessions_folder::path();
  directory_ = sockets_ + "/" + id;
  std::error_code unmade;
  std::filesystem::create_directory(directory_, unmade);
  status_file_ = directory_ + "/status";

  // The pane's shell keeps the pane open after the program, so that its last
  // screen can be read, and writes down its exit status.
  std::vector<std::string> arguments = {"new-session", "-d",
                                        "-x",          std::to_string(width),
                                        "-y",          std::to_string(height),
                                        "-e",          "STATUS_FILE=" + status_file_};
  for (const auto& e : env) {
    arguments.push_back("-e");
    arguments.push_back(e);
  }
  arguments.insert(arguments.end(), {"sh", "-c", "\"$@\"; echo $? > \"$STATUS_FILE\"; exec sleep 600", "sh"});
  arguments.insert(arguments.end(), command.begin(), command.end());
  tmux(arguments);
}

// kill-server leaves the socket file: it is removed with the session's folder.
tmux_session::~tmux_session() {
  tmux({"kill-server"});
  std::error_code ignored;
  std::filesystem::remove(sockets_ + "/tmux-" + std::to_string(getuid()) + "/" + socket_, ignored);
  std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> tmux_session::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
  const auto out = run_command(arguments, {"TMUX_TMPDIR=" + sockets_});
  std::vector<std::string> lines;
  if (!out) return lines;
  std::istringstream stream(*out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

void tmux_session::send_keys(const std::string& literal) { tmux({"send-keys", "-t", "0", "-l", "--", literal}); }

void tmux_session::type_bytes(const std::string& bytes) {
  // One tmux command carries at most 16 kB: a few thousand keys a call.
  constexpr std::size_t KEYS_PER_CALL = 3000;
  for (std::size_t start = 0; start < bytes.size(); start += KEYS_PER_CALL) {
    std::vector<std::string> arguments = {"send-keys", "-t", "0", "-H"};
    for (std::size_t i = start; i < bytes.size() && i < start + KEYS_PER_CALL; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
      arguments.emplace_back(hex);
    }
    tmux(arguments);
  }
}

void tmux_session::paste_bytes(const std::string& bytes) {
  const std::string file = directory_ + "/paste";
  std::ofstream(file, std::ios::binary) << bytes;
  tmux({"load-buffer", "-b", "paste", file});
  tmux({"paste-buffer", "-d", "-r", "-b", "paste", "-t", "0"});
  std::remove(file.c_str());
}

void tmux_session::kill_pane() { tmux({"kill-pane", "-t", "0"}); }

void tmux_session::record_output(const std::string& file) {
  tmux({"pipe-pane", "-t", "0", "-o", "exec cat >> " + file});
}

void tmux_session::stop_recording() { tmux({"pipe-pane", "-t", "0"}); }

void tmux_session::resize(int width, int height) {
  tmux({"resize-window", "-t", "0", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::vector<std::string> tmux_session::screen() {
  auto rows = tmux({"capture-pane", "-p", "-t", "0"});
  for (auto& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

std::vector<std::string> tmux_session::screen_with_attributes() {
  return tmux({"capture-pane", "-p", "-e", "-t", "0"});
}

std::string tmux_session::display(const std::string& format) {
  const auto lines = tmux({"display-message", "-p", "-t", "0", format});
  return lines.empty() ? std::string() : lines.front();
}

std::optional<int> tmux_session::exit_status() {
  std::ifstream file(status_file_);
  int status;
  if (file >> status) return status;
  return std::nullopt;
}

pid_t tmux_session::command_pid() { return first_child(std::atoi(display("#{pane_pid}").c_str())); }

pid_t first_child(pid_t parent) {
  const std::string id = std::to_string(parent);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  pid_t pid = 0;
  children >> pid;
  return pid;
}

std::optional<termios> tmux_session::terminal_modes() {
  const int fd = open(display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  termios modes{};
  const bool got = tcgetattr(fd, &modes) == 0;
  close(fd);
  if (!got) return std::nullopt;
  return modes;
}

bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // pid (name) state ...: the state follows the last parenthesis.
  const auto name_end = line.rfind(')');
  return name_end != std::string::npos && line.compare(name_end + 1, 2, " Z") == 0;
}

bool file_held_open(const std::string& path) {
  namespace fs = std::filesystem;
  // Processes come and go while they are looked at: every step may fail,
  // and a failed one is passed over.
  std::error_code error;
  for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
    const std::string pid = process->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    for (fs::directory_iterator fd(process->path() / "fd", gone); !gone && fd != end; fd.increment(gone)) {
      std::error_code unreadable;
      if (fs::read_symlink(fd->path(), unreadable) == path) return true;
    }
  }
  return false;
}

bool process_stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto name_end = line.rfind(')');
  return name_end != std::string::npos && line.compare(name_end + 1, 2, " T") == 0;
}

bool tmux_session::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

pid_t tmux_session::start_beside(const std::vector<std::string>& command, const std::vector<std::string>& env) {
  std::vector<std::string> arguments = {"new-window", "-d", "-P", "-F", "#{pane_pid}"};
  for (const auto& e : env) {
    arguments.push_back("-e");
    arguments.push_back(e);
  }
  // More than one word: tmux runs the command itself, with no shell between.
  arguments.push_back("--");
  arguments.insert(arguments.end(), command.begin(), command.end());
  const auto lines = tmux(arguments);
  return lines.empty() ? 0 : std::atoi(lines.front().c_str());
}

}  // namespace chaser::testing
