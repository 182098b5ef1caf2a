// The outside world's fixture, and the run on a terminal whose output is held.

#include "outside_world.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "port_log.h"
#include "scratch_home.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

const std::string VALUE_LABEL = "Valeur décimale envoyée : ";

// The screen with the running light's value taken out, so that screens of
// any step compare equal; a row 5 whose value is no pattern stays as it is.
std::vector<std::string> without_the_value(std::vector<std::string> rows) {
  if (rows.size() >= 5 && rows[4].starts_with(VALUE_LABEL)) {
    const std::string value = rows[4].substr(VALUE_LABEL.size());
    // Only 1, 2, 4 and so on up to 128 are replaced: "64" becomes "1", but "3" stays and makes the
    // comparison with the expected screen fail.
    for (int pattern = 1; pattern <= 128; pattern *= 2) {
      if (value == std::to_string(pattern)) rows[4] = VALUE_LABEL + "1";
    }
  }
  return rows;
}

}  // namespace

bool terminal_given_back(tmux_session& pane) {
  const auto modes = pane.terminal_modes();
  // This looks once and does not wait, so a caller that expects a change has to poll it.
  return modes && (modes->c_lflag & ECHO) && (modes->c_lflag & ICANON) &&
         pane.display("#{cursor_flag} #{alternate_on}") == "1 0";
}

std::unique_ptr<tmux_session> outside_world::start_running(std::vector<std::string> command) {
  auto pane = start({A_FREE_PORT}, command);
  // EXPECT, because the ASSERT macros need a function that returns void; the pane is returned even
  // when a check failed.
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  EXPECT_TRUE(port_taken(log_.path())) << "the program did not take the port";
  return pane;
}

bool outside_world::shows_running_screen(tmux_session& pane, const std::vector<std::string>& expected) {
  return tmux_session::wait_until([&] { return without_the_value(pane.screen()) == expected; });
}

void outside_world::write_over(tmux_session& pane) {
  // The temporary stream closes at the end of the statement, which flushes the bytes before the
  // polling below. Clearing and homing first puts the text on row 0.
  std::ofstream(pane.display("#{pane_tty}")) << "\x1b[2J\x1b[Hdu texte d'un autre programme\r\n";
  // A failed ASSERT leaves only this helper; a caller that must stop too wraps the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane.screen()[0] == "du texte d'un autre programme"; }));
}

void outside_world::expect_q_ends_and_gives_the_terminal_back(tmux_session& pane) {
  pane.send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane.exit_status().has_value(); }));
  EXPECT_EQ(pane.exit_status(), 0);
  EXPECT_TRUE(terminal_given_back(pane));
}

void outside_world::expect_port_released() {
  const auto calls = read_log(log_.path()).calls;
  // Without three calls in the log, end() - 3 below would point before its beginning.
  ASSERT_GE(calls.size(), 3u);
  const std::vector<std::string> ending = {"write", "release", "close"};
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()), ending);
}

ending_seen end_with_output_held(const std::vector<std::string>& env, const std::string& typed,
                                 const std::vector<int>& signals) {
  ending_seen seen;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  const std::vector<std::string>& home = scratch_home_settings();
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  // No child was made: ended stays false, which callers check first.
  if (child < 0) return seen;
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setenv("TERM", "xterm", 1);
    // putenv keeps the pointer, not a copy, so the strings must live until execl. env comes after
    // home, so its value wins for a name set in both.
    for (const auto& setting : home) putenv(const_cast<char*>(setting.c_str()));
    for (const auto& setting : env) putenv(const_cast<char*>(setting.c_str()));
    execl(CHASER_BINARY, CHASER_BINARY, nullptr);
    // Reached only when execl fails; _exit keeps the child from running the test program's own
    // exit handlers.
    _exit(127);
  }
  std::string output;
  char buffer[4096];
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  // The text is gathered across reads because it may arrive in pieces. The 50 ms poll lets the
  // deadline be checked while nothing comes; after it the run goes on regardless.
  while (output.find("Dorvenlac)") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  // The port is the program's before the output stops.
  const std::string* log = nullptr;
  for (const auto& setting : env) {
    if (setting.starts_with("PORT_STANDIN_LOG=")) log = &setting;
  }
  if (log != nullptr) port_taken(log->substr(std::string_view("PORT_STANDIN_LOG=").size()));
  // The terminal's output is suspended: it takes nothing more.
  const int held = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  tcflow(held, TCOOFF);
  std::this_thread::sleep_for(600ms);  // more than a step: the program has output waiting
  if (!typed.empty()) {
    [[maybe_unused]] const ssize_t wrote = write(terminal, typed.data(), typed.size());
    std::this_thread::sleep_for(700ms);  // the key is read within two steps
  }
  tcgetattr(held, &seen.modes_before);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(200ms);
    kill(child, signals[i]);
  }
  int status = 0;
  // WNOHANG lets the wait give up at its limit. The call that returns child also reaps it, so
  // status is filled just once.
  seen.ended = tmux_session::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, ENDS_WITHIN + 500ms);
  if (!seen.ended) {
    // The kill and the blocking waitpid leave no process behind; status then tells of this
    // SIGKILL, so it means something only when ended is true.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  seen.status = status;
  // Read before output is let go again, so the modes seen are those given back while the terminal
  // was still held.
  tcgetattr(held, &seen.modes);
  tcflow(held, TCOON);
  close(held);
  close(terminal);
  return seen;
}

bool modes_given_back(const termios& modes) { return (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON); }

}  // namespace chaser::testing
