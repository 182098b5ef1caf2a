// A program run in a tmux pane of its own, on a private tmux server, for the
// tests of the real binary: type keys, read the screen, watch it end.
#pragma once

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
  void resize(int width, int height);
  // The pane's rows as UTF-8, trailing blanks removed.
  std::vector<std::string> screen();
  // A tmux format such as "#{cursor_flag}", expanded for the pane.
  std::string display(const std::string& format);
  // The command's exit status once it has ended.
  std::optional<int> exit_status();

  // Polls until done() holds or timeout passes; returns whether it held.
  static bool wait_until(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  std::vector<std::string> tmux(std::vector<std::string> arguments) const;

  std::string socket_;
  std::string status_file_;
};

}  // namespace chaser::testing
