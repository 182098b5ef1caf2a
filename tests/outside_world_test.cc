// The real binary when the outside world ends, stops or shakes it: signals,
// a terminal that goes away, any bytes typed, any terminal size. The
// terminal must always be given back and no process left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

const std::string VALUE_LABEL = "Valeur décimale envoyée : ";

// The screen with the running light's value taken out, so that screens of
// any step compare equal; a row 5 whose value is no pattern stays as it is.
std::vector<std::string> without_the_value(std::vector<std::string> rows) {
  if (rows.size() >= 5 && rows[4].starts_with(VALUE_LABEL)) {
    const std::string value = rows[4].substr(VALUE_LABEL.size());
    for (int pattern = 1; pattern <= 128; pattern *= 2) {
      if (value == std::to_string(pattern)) rows[4] = VALUE_LABEL + "1";
    }
  }
  return rows;
}

// The first width characters of each of the first height rows of the
// running screen, padded with empty rows: what a smaller or larger terminal
// shows of it.
std::vector<std::string> corner_of_running_screen(int width, int height) {
  std::vector<std::string> rows;
  for (int row = 0; row < height; ++row) {
    const std::string full = row < static_cast<int>(RUNNING_SCREEN.size()) ? RUNNING_SCREEN[row] : "";
    std::size_t end = 0;
    for (int shown = 0; shown < width && end < full.size(); ++shown) {
      do ++end;
      while (end < full.size() && (static_cast<unsigned char>(full[end]) & 0xC0) == 0x80);
    }
    rows.push_back(full.substr(0, end));
  }
  return rows;
}

bool terminal_given_back(tmux_session& pane) {
  const auto modes = pane.terminal_modes();
  return modes && (modes->c_lflag & ECHO) && (modes->c_lflag & ICANON) &&
         pane.display("#{cursor_flag} #{alternate_on}") == "1 0";
}

bool terminal_taken(tmux_session& pane) {
  const auto modes = pane.terminal_modes();
  return modes && !(modes->c_lflag & ECHO) && !(modes->c_lflag & ICANON) && pane.display("#{cursor_flag}") == "0";
}

class outside_world : public real_binary {
 protected:
  // Starts the binary on a port at 0x378 and waits for its first screen.
  std::unique_ptr<tmux_session> start_running(std::vector<std::string> command = {CHASER_BINARY}) {
    auto pane = start({A_FREE_PORT}, command);
    EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
    return pane;
  }
  static bool shows_running_screen(tmux_session& pane, const std::vector<std::string>& expected = RUNNING_SCREEN) {
    return tmux_session::wait_until([&] { return without_the_value(pane.screen()) == expected; });
  }
  // Something else writes over the screen, as wall does.
  static void write_over(tmux_session& pane) {
    std::ofstream(pane.display("#{pane_tty}")) << "\x1b[2J\x1b[Hdu texte d'un autre programme\r\n";
    ASSERT_TRUE(tmux_session::wait_until([&] { return pane.screen()[0] == "du texte d'un autre programme"; }));
  }
  // q ends the program with status 0 and the terminal given back.
  static void expect_q_ends_and_gives_the_terminal_back(tmux_session& pane) {
    pane.send_keys("q");
    ASSERT_TRUE(tmux_session::wait_until([&] { return pane.exit_status().has_value(); }));
    EXPECT_EQ(pane.exit_status(), 0);
    EXPECT_TRUE(terminal_given_back(pane));
  }
  // The port was released and closed after its last write.
  void expect_port_released() {
    const auto calls = read_log(log_.path()).calls;
    ASSERT_GE(calls.size(), 3u);
    const std::vector<std::string> ending = {"write", "release", "close"};
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()), ending);
  }
};

class ending_signal : public outside_world, public ::testing::WithParamInterface<int> {};

// The signals of a fault cannot wait for the normal flow: the terminal is
// given back from the handler, and the signal then ends the program as its
// default action does, with no time to release the port.
bool is_fault(int number) {
  return number == SIGSEGV || number == SIGABRT || number == SIGBUS || number == SIGFPE || number == SIGILL ||
         number == SIGTRAP || number == SIGSYS;
}

TEST_P(ending_signal, gives_the_terminal_back_and_ends_with_128_plus_its_number) {
  // No core file is left behind by the test.
  auto pane = start_running({"sh", "-c", "ulimit -c 0; exec \"$0\"", CHASER_BINARY});
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(signal_process(*pane, program, GetParam()));
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 128 + GetParam());
  EXPECT_TRUE(terminal_given_back(*pane));
  EXPECT_TRUE(process_ended(program));
  if (!is_fault(GetParam())) expect_port_released();
}

// How the program ended, as its parent sees it, on a pseudo-terminal that
// takes no more output (held, as by a terminal on hold or a stalled link)
// once its first screen is shown: typed is typed, then the signals are sent
// one after the other.
struct ending_seen {
  bool ended = false;      // within a second and a half of the last signal, or of typed
  int status = 0;          // as waitpid() tells it
  termios modes_before{};  // the terminal's modes before the first signal
  termios modes{};         // and afterwards
};

ending_seen end_with_output_held(const std::vector<std::string>& env, const std::string& typed,
                                 const std::vector<int>& signals) {
  ending_seen seen;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) return seen;
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setenv("TERM", "xterm", 1);
    for (const auto& setting : env) putenv(const_cast<char*>(setting.c_str()));
    execl(CHASER_BINARY, CHASER_BINARY, nullptr);
    _exit(127);
  }
  std::string output;
  char buffer[4096];
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (output.find("Dorvenlac)") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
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
  seen.ended = tmux_session::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 1500ms);
  if (!seen.ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  seen.status = status;
  tcgetattr(held, &seen.modes);
  tcflow(held, TCOON);
  close(held);
  close(terminal);
  return seen;
}

bool modes_given_back(const termios& modes) { return (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON); }

TEST_P(ending_signal, ends_by_itself_within_a_second_even_when_the_terminal_takes_no_output) {
  const ending_seen seen = end_with_output_held(environment({A_FREE_PORT}), "", {GetParam()});
  ASSERT_TRUE(seen.ended);
  EXPECT_TRUE(WIFSIGNALED(seen.status)) << seen.status;
  EXPECT_EQ(WTERMSIG(seen.status), GetParam());
  EXPECT_TRUE(modes_given_back(seen.modes));
  if (!is_fault(GetParam())) expect_port_released();
}

INSTANTIATE_TEST_SUITE_P(from_outside, ending_signal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGIO,
                                           SIGRTMIN + 1, SIGSEGV, SIGABRT, SIGBUS),
                         [](const auto& info) {
                           const char* name = sigabbrev_np(info.param);
                           return name != nullptr ? std::string(name) : "RT" + std::to_string(info.param);
                         });

// With the terminal's output held, every way to end ends at once: q
// within its moment for the last bytes, and an ending signal that comes
// after q, or after a stop whose give-back waits for the terminal, by that
// signal.
struct held_case {
  const char* name;
  std::string typed;
  std::vector<int> signals;
  int ends_by;  // 0: exit status 0
};

void PrintTo(const held_case& c, std::ostream* out) { *out << c.name; }

class output_held : public outside_world, public ::testing::WithParamInterface<held_case> {};

TEST_P(output_held, every_way_to_end_ends_at_once) {
  const auto& [name, typed, signals, ends_by] = GetParam();
  const ending_seen seen = end_with_output_held(environment({A_FREE_PORT}), typed, signals);
  ASSERT_TRUE(seen.ended);
  if (!typed.empty()) {
    EXPECT_TRUE(modes_given_back(seen.modes_before));  // q was read before any signal
  }
  if (ends_by == 0) {
    EXPECT_TRUE(WIFEXITED(seen.status) && WEXITSTATUS(seen.status) == 0) << seen.status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(seen.status) && WTERMSIG(seen.status) == ends_by) << seen.status;
  }
  EXPECT_TRUE(modes_given_back(seen.modes));
  expect_port_released();
}

INSTANTIATE_TEST_SUITE_P(ends, output_held,
                         ::testing::Values(held_case{"q", "q", {}, 0},
                                           held_case{"q_then_term", "q", {SIGTERM}, SIGTERM},
                                           held_case{"stop_then_term", "", {SIGTSTP, SIGTERM}, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

class terminal_gone : public outside_world, public ::testing::WithParamInterface<named_command> {};

TEST_P(terminal_gone, ends_the_program_within_a_second_and_releases_the_port) {
  auto pane = start_running(GetParam().command);
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  pane->kill_pane();
  EXPECT_TRUE(tmux_session::wait_until([&] { return process_ended(program); }, 1s));
  expect_port_released();
}

INSTANTIATE_TEST_SUITE_P(pane_killed, terminal_gone,
                         ::testing::Values(named_command{"hang_up_signal_caught", {CHASER_BINARY}},
                                           // Ignored signals stay ignored: only the failed read tells.
                                           named_command{"hang_up_signal_ignored",
                                                         {"sh", "-c", "trap '' HUP; exec \"$0\"", CHASER_BINARY}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(outside_world, a_stop_then_going_on_redraws_the_whole_screen) {
  auto pane = start_running();
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(
      signal_process(*pane, program, SIGSTOP));  // SIGTSTP changes nothing in this pane's orphaned process group
  ASSERT_TRUE(tmux_session::wait_until([&] { return process_stopped(program); }));
  EXPECT_FALSE(pane->exit_status().has_value());

  // While it is stopped, something else writes on the terminal.
  ASSERT_NO_FATAL_FAILURE(write_over(*pane));
  const auto writes_while_stopped = read_log(log_.path()).writes.size();
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(read_log(log_.path()).writes.size(), writes_while_stopped);  // the light waits too

  ASSERT_TRUE(signal_process(*pane, program, SIGCONT));
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  EXPECT_TRUE(terminal_taken(*pane));
  expect_q_ends_and_gives_the_terminal_back(*pane);
}

// Stops as a shell with job control sees them, then fg: whatever stopped
// the program, it goes on in its own modes, its whole screen drawn again.
struct stop_case {
  const char* name;
  std::vector<int> signals;  // sent one right after the other
  bool stops;
  bool gives_back;                         // the terminal, while stopped
  bool started_in_the_background = false;  // with &, then fg
};

void PrintTo(const stop_case& c, std::ostream* out) { *out << c.name; }

class stopped_in_a_shell : public outside_world, public ::testing::WithParamInterface<stop_case> {};

TEST_P(stopped_in_a_shell, goes_on_in_its_own_modes_after_fg_with_the_whole_screen) {
  const auto& [name, signals, stops, gives_back, started_in_the_background] = GetParam();
  auto pane = start({A_FREE_PORT, "PS1=$ "}, {"bash", "--norc", "--noprofile", "--noediting", "-i"});
  ASSERT_TRUE(tmux_session::wait_until([&] { return !pane->screen().empty() && pane->screen()[0] == "$"; }));
  const pid_t shell = pane->command_pid();
  if (started_in_the_background) {
    pane->send_keys(std::string(CHASER_BINARY) + " &\r");
    ASSERT_TRUE(tmux_session::wait_until([&] { return first_child(shell) > 0; }));
    std::this_thread::sleep_for(600ms);
    // It runs, and leaves the terminal to the shell.
    EXPECT_FALSE(process_stopped(first_child(shell)));
    EXPECT_TRUE(terminal_given_back(*pane));
    pane->send_keys("fg\r");
  } else {
    pane->send_keys(std::string(CHASER_BINARY) + "\r");
  }
  ASSERT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  const pid_t program = first_child(shell);
  ASSERT_GT(program, 0);
  for (const int number : signals) ASSERT_TRUE(signal_process(*pane, program, number));
  if (stops) {
    ASSERT_TRUE(tmux_session::wait_until([&] { return process_stopped(program); }));
    if (gives_back) {
      EXPECT_TRUE(tmux_session::wait_until([&] { return terminal_given_back(*pane); }));
    }
    // The shell has its prompt again, with its own modes.
    ASSERT_TRUE(tmux_session::wait_until([&] {
      const auto modes = pane->terminal_modes();
      return modes && (modes->c_lflag & ECHO) && (modes->c_lflag & ICANON);
    }));
    pane->send_keys("fg\r");
  } else {
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(process_stopped(program));
    // On a loaded machine the stop may take effect before the continue is
    // sent: the shell, seeing its job stopped, takes the terminal, and the
    // program goes on in the background until fg, as any job would.
    const auto rows = pane->screen();
    if (std::any_of(rows.begin(), rows.end(),
                    [](const std::string& row) { return row.find("Stopped") != std::string::npos; })) {
      std::printf("the shell saw the program stopped before the continue\n");
      pane->send_keys("fg\r");
    }
  }
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  EXPECT_TRUE(tmux_session::wait_until([&] { return terminal_taken(*pane); }));
  // A key acts at once, without Enter, and is not echoed.
  pane->send_keys("+");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4900"));
  EXPECT_TRUE(shows_running_screen(*pane,
                                   [] {
                                     auto rows = RUNNING_SCREEN;
                                     rows[6] = "Vitesse : 4900";
                                     return rows;
                                   }()))
      << ::testing::PrintToString(pane->screen());
  pane->send_keys("q");
  EXPECT_TRUE(tmux_session::wait_until([&] { return process_ended(program); }));
}

INSTANTIATE_TEST_SUITE_P(job_control, stopped_in_a_shell,
                         ::testing::Values(stop_case{"tstp", {SIGTSTP}, true, true},
                                           stop_case{"ttin", {SIGTTIN}, true, true},
                                           stop_case{"ttou", {SIGTTOU}, true, true},
                                           stop_case{"stop", {SIGSTOP}, true, false},
                                           stop_case{"tstp_then_cont_at_once", {SIGTSTP, SIGCONT}, false, false},
                                           stop_case{"started_in_the_background", {}, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The flags of the terminal's open file that the shell shares with the
// program, as /proc tells them.
int shared_file_flags(pid_t shell) {
  std::ifstream info("/proc/" + std::to_string(shell) + "/fdinfo/0");
  for (std::string key; info >> key;) {
    if (key == "flags:") {
      std::string octal;
      info >> octal;
      return std::stoi(octal, nullptr, 8);
    }
  }
  return -1;
}

TEST_F(outside_world, sigkill_leaves_the_shells_open_file_of_the_terminal_as_it_was) {
  auto pane = start_running();
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  const int before = shared_file_flags(std::atoi(pane->display("#{pane_pid}").c_str()));
  ASSERT_GE(before, 0);
  ASSERT_TRUE(signal_process(*pane, program, SIGKILL));
  ASSERT_TRUE(tmux_session::wait_until([&] { return process_ended(program); }));
  EXPECT_EQ(shared_file_flags(std::atoi(pane->display("#{pane_pid}").c_str())), before);
  EXPECT_EQ(before & (O_ASYNC | O_NONBLOCK), 0);
}

// Whether a row holds bold, underlined or reversed cells.
bool has_bold_underline_or_reverse(const std::string& row) {
  for (std::size_t at = row.find("\x1b["); at != std::string::npos; at = row.find("\x1b[", at + 1)) {
    const std::size_t end = row.find('m', at);
    if (end == std::string::npos) break;
    std::istringstream parameters(row.substr(at + 2, end - at - 2));
    std::vector<std::string> codes;
    for (std::string code; std::getline(parameters, code, ';');) codes.push_back(code);
    if (!codes.empty() && (codes[0] == "38" || codes[0] == "48")) continue;  // a colour's numbers
    for (const auto& code : codes) {
      if (code == "1" || code == "4" || code == "7") return true;
    }
  }
  return false;
}

TEST_F(outside_world, ctrl_l_draws_again_a_screen_that_something_else_wrote_over_in_plain_cells) {
  auto pane = start_running();
  // Bold, underlined, reversed, the cursor shown: left so by another program.
  std::ofstream(pane->display("#{pane_tty}")) << "\x1b[1;4;7m\x1b[?25h";
  ASSERT_NO_FATAL_FAILURE(write_over(*pane));
  ASSERT_EQ(pane->display("#{cursor_flag}"), "1");
  pane->send_keys("\x0c");
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  EXPECT_TRUE(tmux_session::wait_until([&] { return pane->display("#{cursor_flag}") == "0"; }));
  for (const auto& row : pane->screen_with_attributes()) EXPECT_FALSE(has_bold_underline_or_reverse(row)) << row;
  EXPECT_FALSE(pane->exit_status().has_value());
}

// Bytes as a fuzzer would type them, without the program's own keys: plain
// noise mixed with the pieces terminals send, whole, cut and overlong.
std::string random_input(std::size_t size, unsigned seed) {
  const std::vector<std::string> pieces = {
      "\x1b[200~",
      "\x1b[201~",
      "\x1b[M !!",
      "\x1b[<0;12;7M",
      "\x1b[1;5A",
      "\x1b[",
      "\x1bO",
      "\x1b[1;",
      "\xc3",
      "\xe2\x82",
      "\xc0\x80",
      "\xed\xa0\x80",
      "\xf8\x88\x80\x80",
      "\xef\xbf\xbf",
      "\x1b\x1b\x1b",
      "\x1b[[",
      "\x1b[?1049h",
      std::string(200, '9') + "~",  // an endless parameter string
  };
  std::mt19937 random(seed);
  std::string input;
  while (input.size() < size) {
    if (random() % 8 == 0) {
      input += pieces[random() % pieces.size()];
    } else {
      const char byte = static_cast<char>(random() % 256);
      if (byte != 'q' && byte != 'Q' && byte != '+' && byte != '-') input += byte;
    }
  }
  return input;
}

TEST_F(outside_world, a_hundred_kilobytes_of_random_input_are_only_keys) {
  auto pane = start_running();
  // A delay of 0, no wait, so that the keys are taken fast; getting there
  // takes 6.4 s, a key a step, ten keys at a time as the buffer holds 15.
  for (int delay = 4000; delay >= 0; delay -= 1000) {
    pane->send_keys(std::string(10, '+'));
    ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : " + std::to_string(delay)));
  }

  constexpr std::size_t BURST = 10'000;
  const std::string input = random_input(100'000, 1284);
  for (std::size_t start = 0; start < input.size(); start += BURST) {
    const std::string burst = input.substr(start, BURST);
    if (start / BURST % 2 == 0) {
      pane->type_bytes(burst);
    } else {
      pane->paste_bytes(burst);
    }
  }
  // Plain keys end whatever sequence was cut last; then three commands, read
  // only once all the input before them has been taken.
  pane->send_keys("xyz+++");
  // A negative number has its sign where a positive one has a blank.
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse :-300"));
  auto expected = RUNNING_SCREEN;
  expected[6] = "Vitesse :-300";
  EXPECT_TRUE(shows_running_screen(*pane, expected)) << ::testing::PrintToString(pane->screen());

  expect_q_ends_and_gives_the_terminal_back(*pane);
}

TEST_F(outside_world, any_terminal_size_shows_the_top_left_of_the_screen_and_80x25_all_of_it) {
  auto pane = start_running();
  for (const auto& [width, height] : {std::pair{1, 1}, {10, 5}, {79, 24}, {200, 60}}) {
    pane->resize(width, height);
    EXPECT_TRUE(shows_running_screen(*pane, corner_of_running_screen(width, height)))
        << width << "x" << height << ::testing::PrintToString(pane->screen());
  }

  // 200 resizes, one tmux call each, as fast as tmux takes them (about a
  // second here): each reaches the program as a resize of its own.
  std::mt19937 random(25);
  for (int resize = 0; resize < 200; ++resize) pane->resize(1 + random() % 200, 1 + random() % 60);
  pane->resize(80, 25);
  EXPECT_TRUE(shows_running_screen(*pane)) << ::testing::PrintToString(pane->screen());
  EXPECT_FALSE(pane->exit_status().has_value());
}

// The pane's terminal told another size, as stty rows R cols C does, while
// the pane itself stays 80x25; the program is sent SIGWINCH.
void tell_size(tmux_session& pane, int rows, int columns) {
  const int tty = open(pane.display("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  EXPECT_EQ(ioctl(tty, TIOCSWINSZ, &size), 0);
  close(tty);
}

// The memory the process uses, in kilobytes.
long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string key; status >> key;) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

TEST_F(outside_world, any_size_a_terminal_can_tell_draws_the_cells_that_fit_in_the_same_memory) {
  auto pane = start_running();
  const pid_t program = pane->command_pid();
  ASSERT_GT(program, 0);
  const long memory_before = resident_kb(program);
  for (const auto& [rows, columns] :
       {std::pair{1, 1}, {3, 10}, {65535, 65535}, {65535, 1}, {2, 65535}, {32768, 40000}, {25, 80}}) {
    ASSERT_NO_FATAL_FAILURE(tell_size(*pane, rows, columns));
    auto expected = corner_of_running_screen(std::min(columns, 80), std::min(rows, 25));
    expected.resize(25);  // the pane's rows below the program's
    EXPECT_TRUE(shows_running_screen(*pane, expected))
        << rows << "x" << columns << ::testing::PrintToString(pane->screen());
    // Nothing the size of the terminal is ever made.
    EXPECT_LT(resident_kb(program) - memory_before, 1024) << rows << "x" << columns;
  }
  EXPECT_FALSE(pane->exit_status().has_value());
  expect_q_ends_and_gives_the_terminal_back(*pane);
}

// Output suspended on the pane's terminal (tcflow, as a paused pane or a
// stalled line does) at 100 counts, 5 ms a step: the light goes on as if
// nothing happened, and once output goes on the screen shows the present.
TEST_F(outside_world, the_light_goes_on_while_the_terminal_takes_no_output) {
  auto pane = start_running();
  for (int left = 49; left > 0; left -= 10) {
    pane->send_keys(std::string(std::min(left, 10), '+'));
    ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : " + std::to_string(100 + 100 * std::max(left - 10, 0))));
  }
  const int tty = open(pane->display("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0);
  ASSERT_EQ(tcflow(tty, TCOOFF), 0);
  const auto writes_before = read_log(log_.path()).writes.size();
  std::this_thread::sleep_for(2s);
  pane->send_keys("-");  // read as ever; shown once output goes on
  std::this_thread::sleep_for(1s);
  const auto steps = read_log(log_.path()).writes.size() - writes_before;
  ASSERT_EQ(tcflow(tty, TCOON), 0);
  close(tty);
  // 600 steps in 3 s; a loaded machine may make fewer, a blocked program
  // makes none.
  EXPECT_GT(steps, 300u);
  auto expected = RUNNING_SCREEN;
  expected[6] = "Vitesse : 200";
  EXPECT_TRUE(shows_running_screen(*pane, expected)) << ::testing::PrintToString(pane->screen());
  expect_q_ends_and_gives_the_terminal_back(*pane);
}

}  // namespace
}  // namespace chaser::testing
