#include "tmux_sessions_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "scratch_path.h"

extern char** environ;

namespace chaser::testing {

// The tmux server hands its own environment, and so this setting, to the
// panes.
std::string session_marker(const std::string& directory) { return "CHASER_TMUX_SESSION=" + directory; }

namespace {

// The folder of this process's tmux servers: their sockets (the servers'
// TMUX_TMPDIR) and a folder per session, in the folder of the tests'
// sockets. Made at the first session, removed when the process ends; a
// watcher started with it ends the servers and their programs and removes
// the folder also when the process is killed and never gets that far.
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
    std::string name = socket_template("chaser-tmux-");
    if (mkdtemp(name.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder for tmux's sockets at " + name + ": " + std::strerror(errno));
    }
    path_ = name;
    start_watcher();
  }
  // A forked child that exits leaves the folder to its parent.
  ~sessions_folder() {
    std::error_code ignored;
    if (getpid() == owner_) std::filesystem::remove_all(path_, ignored);
  }

  // The watcher reads a pipe that only this process holds open (close on
  // exec), so it wakes when this process is gone, however it ended. It is a
  // process of its own session, so that it outlives this one's group. It
  // ends the servers, then, as a session's destructor does, the programs
  // that outlive their terminal's hang-up.
  void start_watcher() const {
    const std::string script =
        "read -r _; "
        "for s in \"$0\"/tmux-*/*; do [ -S \"$s\" ] && tmux -S \"$s\" kill-server; done; "
        "left() { grep -lzF \"" +
        session_marker("$0") +
        "/\" /proc/[0-9]*/environ 2>/dev/null |"
        " sed -n 's|^/proc/\\([0-9]*\\)/environ$|\\1|p'; }; "
        "tries=50; "
        "while [ -n \"$(left)\" ] && [ $tries -gt 0 ]; do sleep 0.2; tries=$((tries - 1)); done; "
        "for pid in $(left); do kill -KILL \"$pid\"; done; "
        "rm -rf \"$0\"";
    int gone[2];
    if (pipe2(gone, O_CLOEXEC) != 0) {
      throw std::runtime_error(std::string("no pipe for the tmux servers' watcher: ") + std::strerror(errno));
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, gone[0], 0);
    for (int fd = 1; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"sh", "-c", script.c_str(), path_.c_str(), nullptr};
    pid_t watcher;
    const int spawned = posix_spawn(&watcher, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(gone[0]);
    if (spawned != 0) {
      close(gone[1]);
      throw std::runtime_error(std::string("cannot start the tmux servers' watcher: ") + std::strerror(spawned));
    }
    // gone[1] stays open until this process ends.
  }

  std::string path_;
  pid_t owner_ = getpid();
};

}  // namespace

const std::string& sessions_folder_path() { return sessions_folder::path(); }

}  // namespace chaser::testing
