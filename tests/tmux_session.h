// A program run in a tmux pane of its own, on a private tmux server, for the
// tests of the real binary: type keys, read the screen, watch it end.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "processes.h"

namespace chaser::testing {

// Each session has a tmux server of its own on a private socket, in a
// folder of the process's among the tests' sockets (scratch_path.h); the
// destructor ends the server and every program of the session, and removes
// its socket and files; a watcher does the same for a test process that is
// killed.
class tmux_session final {
 public:
  // Starts command in a width x height pane, with env (NAME=value) added.
  // When the command ends, the pane stays open with its screen as the
  // command left it, and exit_status() tells how it ended. Throws
  // std::runtime_error, with tmux's reason, when tmux cannot start it.
  tmux_session(const std::vector<std::string>& command, const std::vector<std::string>& env, int width = 80,
               int height = 25);
  ~tmux_session();
  tmux_session(const tmux_session&) = delete;
  tmux_session& operator=(const tmux_session&) = delete;

  void send_keys(const std::string& literal);
  // Any bytes, as typed (one key after the other) or as pasted (in one go).
  void type_bytes(const std::string& bytes);
  void paste_bytes(const std::string& bytes);
  void resize(int width, int height);
  // Closes the pane as a closed terminal window would: its terminal hangs up.
  void kill_pane();
  // Appends what the command writes to its terminal to file, from now until
  // stop_recording(). file must be a plain path of letters, digits, / - _ .
  void record_output(const std::string& file);
  void stop_recording();
  // The pane's rows as UTF-8, trailing blanks removed.
  std::vector<std::string> screen();
  // The same with the attributes of the cells, as escape sequences.
  std::vector<std::string> screen_with_attributes();
  // A tmux format such as "#{cursor_flag}", expanded for the pane.
  std::string display(const std::string& format);
  // The command's exit status once it has ended.
  std::optional<int> exit_status();
  // The process the pane's shell started for the command, or 0.
  pid_t command_pid();
  // Whether pid is a process of this session's: its server or a process
  // started in one of its windows, still running.
  bool started(pid_t pid) const;
  // The modes of the pane's terminal, as stty shows them.
  std::optional<termios> terminal_modes();

  // Polls until done() holds or timeout passes; returns whether it held.
  static bool wait_until(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Starts command, with env (NAME=value) added, in a window of its own on
  // the same server, of the same size, left in the background: the keys and
  // the screen above stay the first command's. The window closes when the
  // command ends. Returns the command's process, or 0.
  pid_t start_beside(const std::vector<std::string>& command, const std::vector<std::string>& env);

 private:
  // tmux's output, line by line; when tmux fails, none, and failure (if
  // given) says why.
  std::vector<std::string> tmux(std::vector<std::string> arguments, std::string* failure = nullptr) const;
  // Ends the server, then any program of the session that outlives it, and
  // removes the session's files.
  void end();

  std::string socket_;
  std::string sockets_;    // the server's TMUX_TMPDIR, shared by the process's sessions
  std::string directory_;  // the session's own files, removed with it
  std::string status_file_;
};

}  // namespace chaser::testing
