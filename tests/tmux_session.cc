#include "tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "processes.h"
#include "scratch_home.h"
#include "tmux_sessions_folder.h"

namespace chaser::testing {

tmux_session::tmux_session(const std::vector<std::string>& command, const std::vector<std::string>& env, int width,
                           int height) {
  // The process id and this counter keep names apart between test processes and within one:
  // process 4242 gets "4242-0", then "4242-1".
  static std::atomic<int> sessions{0};
  const std::string id = std::to_string(getpid()) + "-" + std::to_string(sessions++);
  socket_ = "chaser-test-" + id;
  sockets_ = sessions_folder_path();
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
  // The last "sh" becomes $0, so "$@" is exactly the command's words, spaces in them kept. A
  // command ended by a signal is recorded as the shell reports it, 137 for SIGKILL.
  arguments.insert(arguments.end(), {"sh", "-c", "\"$@\"; echo $? > \"$STATUS_FILE\"; exec sleep 600", "sh"});
  arguments.insert(arguments.end(), command.begin(), command.end());
  std::string failure;
  tmux(arguments, &failure);
  if (!failure.empty()) {
    // The destructor does not run for an object whose constructor throws, so the cleanup is done
    // here.
    end();
    throw std::runtime_error("tmux could not start the session: " + failure);
  }
}

tmux_session::~tmux_session() { end(); }

void tmux_session::end() {
  tmux({"kill-server"});
  // The server's end hangs its terminals up, which ends every program that
  // obeys the hang-up; one that is stopped, or deaf to it, would run on
  // with no parent but init.
  const std::string marker = session_marker(directory_);
  if (!wait_until([&] { return processes_with(marker).empty(); }, std::chrono::seconds(10))) {
    for (const pid_t pid : processes_with(marker)) {
      std::fprintf(stderr, "tmux_session: %d still ran 10 s after its tmux server ended: killed\n", pid);
      kill(pid, SIGKILL);
    }
    // A killed process takes a moment to go, so the files are removed only after this second wait.
    wait_until([&] { return processes_with(marker).empty(); }, std::chrono::seconds(10));
  }
  // kill-server leaves the socket file.
  std::error_code ignored;
  // tmux puts its socket in a folder named after the user's number: for user 1000, tmux-1000 under
  // TMUX_TMPDIR.
  std::filesystem::remove(sockets_ + "/tmux-" + std::to_string(getuid()) + "/" + socket_, ignored);
  std::filesystem::remove_all(directory_, ignored);
}

bool tmux_session::started(pid_t pid) const {
  const auto processes = processes_with(session_marker(directory_));
  return pid > 0 && std::find(processes.begin(), processes.end(), pid) != processes.end();
}

std::vector<std::string> tmux_session::tmux(std::vector<std::string> arguments, std::string* failure) const {
  arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
  // The server hands its environment to the panes: their programs have the
  // scratch home, never the user's.
  std::vector<std::string> env = scratch_home_settings();
  env.insert(env.end(), {"TMUX_TMPDIR=" + sockets_, session_marker(directory_)});
  int status = 0;
  std::string error_output;
  const auto out = run_command(arguments, env, &status, &error_output);
  std::vector<std::string> lines;
  if (!out || status != 0) {
    if (failure != nullptr) {
      error_output.erase(error_output.find_last_not_of('\n') + 1);
      *failure = !out ? "tmux could not be run" : "status " + std::to_string(status) + ": " + error_output;
    }
    return lines;
  }
  std::istringstream stream(*out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Literal mode types "Enter" as five letters instead of the key, and "--" lets the text begin with
// a dash.
void tmux_session::send_keys(const std::string& literal) { tmux({"send-keys", "-t", "0", "-l", "--", literal}); }

void tmux_session::type_bytes(const std::string& bytes) {
  // One tmux command carries at most 16 kB: a few thousand keys a call.
  constexpr std::size_t KEYS_PER_CALL = 3000;
  // 7000 bytes go out in three calls, of 3000, 3000 and 1000 keys.
  for (std::size_t start = 0; start < bytes.size(); start += KEYS_PER_CALL) {
    std::vector<std::string> arguments = {"send-keys", "-t", "0", "-H"};
    for (std::size_t i = start; i < bytes.size() && i < start + KEYS_PER_CALL; ++i) {
      char hex[3];
      // Without the cast, a byte such as 0xC3 could be sign-extended to ffffffc3 and cut to "ff".
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
      arguments.emplace_back(hex);
    }
    tmux(arguments);
  }
}

namespace {

// Whether this tmux's paste-buffer needs -S to paste control characters as
// they are: from tmux 3.7 on it takes -S, and without it later tmuxes clean
// them out of what they paste; older ones refuse the flag. tmux -V says
// "tmux 3.3a", "tmux next-3.8" or "tmux master"; it is asked once.
bool paste_needs_raw_flag() {
  static const bool needed = [] {
    const std::string version = run_command({"tmux", "-V"}).value_or("");
    if (version.find("master") != std::string::npos) return true;
    const auto digit = version.find_first_of("0123456789");
    if (digit == std::string::npos) return false;
    unsigned major = 0, minor = 0;
    if (std::sscanf(version.c_str() + digit, "%u.%u", &major, &minor) != 2) return false;
    return major > 3 || (major == 3 && minor >= 7);
  }();
  return needed;
}

}  // namespace

void tmux_session::paste_bytes(const std::string& bytes) {
  const std::string file = directory_ + "/paste";
  std::ofstream(file, std::ios::binary) << bytes;
  tmux({"load-buffer", "-b", "paste", file});
  std::vector<std::string> paste = {"paste-buffer", "-d", "-r", "-b", "paste", "-t", "0"};
  if (paste_needs_raw_flag()) paste.insert(paste.begin() + 1, "-S");
  tmux(paste);
  std::remove(file.c_str());
}

void tmux_session::kill_pane() { tmux({"kill-pane", "-t", "0"}); }

void tmux_session::record_output(const std::string& file) {
  tmux({"pipe-pane", "-t", "0", "-o", "exec cat >> " + file});
}

// Without a command, pipe-pane closes the pane's current pipe.
void tmux_session::stop_recording() { tmux({"pipe-pane", "-t", "0"}); }

void tmux_session::resize(int width, int height) {
  tmux({"resize-window", "-t", "0", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::vector<std::string> tmux_session::screen() {
  auto rows = tmux({"capture-pane", "-p", "-t", "0"});
  // A blank row becomes an empty string but stays in the list, so row numbers hold.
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
  // The shell creates the file just before it writes the number; an empty file fails to parse and
  // counts as not ended yet.
  if (file >> status) return status;
  return std::nullopt;
}

// The pane's own process is the surrounding shell, so the command is its child.
pid_t tmux_session::command_pid() { return first_child(std::atoi(display("#{pane_pid}").c_str())); }

std::optional<termios> tmux_session::terminal_modes() {
  // O_NOCTTY keeps the pane's terminal from becoming the test's controlling terminal.
  const int fd = open(display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  termios modes{};
  const bool got = tcgetattr(fd, &modes) == 0;
  close(fd);
  if (!got) return std::nullopt;
  return modes;
}

bool tmux_session::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, for a condition that came true during the final sleep; a zero timeout still
  // checks once.
  return done();
}

pid_t tmux_session::start_beside(const std::vector<std::string>& command, const std::vector<std::string>& env) {
  // tmux prints the new pane's process id, which is the command itself as no shell surrounds it.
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
