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

namespace chaser::testing {

// Runs argv with env, standard input from /dev/null, and waits for what it prints; returns its standard
// output, or nothing when it could not run or failed.
std::optional<std::string> run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                                       int* status = nullptr, std::string* error_output = nullptr);

// Whether process pid has ended (a zombie that is not reaped yet has).
bool process_ended(pid_t pid);
// Whether process pid is stopped.
bool process_stopped(pid_t pid);
// The first child of process pid, or 0.
pid_t first_child(pid_t pid);

// Whether some process has the file at path open.
bool file_held_open(const std::string& path);

// Each session has a tmux server of its own on a private socket, under a
// folder of the process's in TMPDIR; the destructor ends the server and
// removes its socket and files, and a watcher does the same for a test
// process that is killed.
class tmux_session final {
 public:
  // Starts command in a width x height pane, with env (NAME=value) added.
  // When the command ends, the pane stays open with its screen as the
  // command left it, and exit_status() tells how it ended.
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
  std::vector<std::string> tmux(std::vector<std::string> arguments) const;

  std::string socket_;
  std::string sockets_;    // the server's TMUX_TMPDIR, shared by the process's sessions
  std::string directory_;  // the session's own files, removed with it
  std::string status_file_;
};

}  // namespace chaser::testing
