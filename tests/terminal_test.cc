// The real binary on a real terminal (a tmux pane), the kernel's ports
// replaced by the stand-in that logs what is done to them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pty_run.h"
#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(real_binary, first_step_shows_the_whole_screen_with_the_port_at_1) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_screen(*pane, RUNNING_SCREEN)) << ::testing::PrintToString(pane->screen());
  EXPECT_EQ(pane->display("#{cursor_flag}"), "0");
  const auto log = read_log(log_.path());
  ASSERT_GE(log.writes.size(), 2u);
  EXPECT_EQ(log.writes[0], 0);
  EXPECT_EQ(log.writes[1], 1);
  const std::vector<std::string> first_calls = {"open", "exclusive", "claim", "write"};
  EXPECT_EQ(std::vector<std::string>(log.calls.begin(), log.calls.begin() + 4), first_calls);
}

TEST_F(real_binary, plus_and_minus_change_the_delay_by_100_counts_also_from_the_keypad) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  pane->send_keys("+");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4900"));
  pane->send_keys("\x1bOk");  // the keypad's + in application mode
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4800"));
  pane->send_keys("-\x1bOm-");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 5100"));
}

// From its first screen to q, the program never lets go of the terminal:
// it never shows the cursor or the normal screen again before the end.
TEST_F(real_binary, the_terminal_is_held_from_the_first_screen_to_the_end) {
  temp_file output;
  // The program waits a moment, so that the recording starts before it.
  auto pane = start({A_FREE_PORT}, {"sh", "-c", "sleep 0.5; exec \"$0\"", CHASER_BINARY});
  pane->record_output(output.path());
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  pane->stop_recording();
  std::ifstream recorded(output.path(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
  // The alternate screen and the hidden cursor, as the pane's terminal
  // type (screen) spells them, and the same shown again.
  const std::size_t taken = bytes.find("\x1b[?1049h");
  const std::size_t first_screen = bytes.find("Dorvenlac)");
  ASSERT_NE(taken, std::string::npos);
  ASSERT_NE(first_screen, std::string::npos);
  EXPECT_LT(bytes.find("\x1b[?25l", taken), first_screen);
  EXPECT_GT(bytes.find("\x1b[?1049l", taken), first_screen);
  EXPECT_GT(bytes.find("\x1b[?25h", taken), first_screen);
}

TEST_F(real_binary, q_leaves_a_blank_screen_the_cursor_back_and_the_last_pattern_on_the_port) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : 4"));
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
  EXPECT_EQ(pane->screen(), std::vector<std::string>(25, ""));
  EXPECT_EQ(pane->display("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 0,0");

  const auto log = read_log(log_.path());
  ASSERT_GE(log.writes.size(), 3u);
  EXPECT_EQ(log.writes[0], 0);
  for (std::size_t i = 1; i < log.writes.size(); ++i) {
    EXPECT_EQ(log.writes[i], i % 8 == 1 ? 1 : log.writes[i - 1] * 2) << i;
  }
  EXPECT_GE(log.writes.back(), 1);
  EXPECT_LE(log.writes.back(), 64);
  // Released and closed after the last write, not written again.
  const std::vector<std::string> ending = {"write", "release", "close"};
  EXPECT_EQ(std::vector<std::string>(log.calls.end() - 3, log.calls.end()), ending);
}

TEST_F(real_binary, keys_that_are_not_commands_neither_stop_nor_change_anything) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  // Ctrl+C, Ctrl+Z, Ctrl+\, an arrow, F1, a lone Escape, an accented letter.
  pane->send_keys("\x03\x1a\x1c\x1b[A\x1bOP\x1b");
  pane->send_keys("é");
  std::this_thread::sleep_for(2500ms);  // long enough for the keys to be read
  EXPECT_FALSE(pane->exit_status().has_value());
  auto rows = pane->screen();
  ASSERT_EQ(rows.size(), RUNNING_SCREEN.size());
  rows[4] = RUNNING_SCREEN[4];  // the light has moved on
  EXPECT_EQ(rows, RUNNING_SCREEN);
  pane->send_keys("+");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4900"));
}

// Escape, then a key a little later: two keys, whenever the program reads
// them. Eight pairs span more than a cycle, so that some reach the program
// in one read (no key is read after D7).
TEST_F(real_binary, a_key_typed_after_a_lone_escape_is_obeyed) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  for (int pair = 0; pair < 8; ++pair) {
    pane->send_keys("\x1b");
    std::this_thread::sleep_for(300ms);
    pane->send_keys("+");
  }
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4200"));
  pane->send_keys("\x1b");
  std::this_thread::sleep_for(300ms);
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
}

TEST_F(real_binary, a_held_key_fills_the_buffer_of_15_rings_the_bell_and_q_still_quits_soon) {
  temp_file output;
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  pane->record_output(output.path());
  pane->type_bytes(std::string(300, '-'));
  // Once a key has been taken the buffer has room for the q.
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->screen()[6] != "Vitesse : 5000"; }));
  pane->send_keys("q");
  int slowest = 5000;
  // Within 16 steps of at most 330 ms, and the cycles' ends.
  const bool ended = tmux_session::wait_until(
      [&] {
        const auto rows = pane->screen();
        if (rows[6].starts_with("Vitesse : ")) slowest = std::max(slowest, std::stoi(rows[6].substr(10)));
        return pane->exit_status().has_value();
      },
      8s);
  pane->stop_recording();
  ASSERT_TRUE(ended);
  EXPECT_EQ(pane->exit_status(), 0);
  EXPECT_LE(slowest, 6600);
  std::ifstream recorded(output.path(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find('\a'), std::string::npos);
}

TEST_F(real_binary, accents_show_even_when_the_locale_is_not_utf8) {
  auto pane = start({"LC_ALL=C", "LANG=C", A_FREE_PORT});
  EXPECT_TRUE(shows_row(*pane, 1, RUNNING_SCREEN[0]));
}

// The ways the port can be out of reach, as the stand-in plays them: what
// row 12 then says, and every call made on the ports.
struct unreachable_case {
  const char* name;
  std::vector<std::string> settings;
  std::string reason;
  std::vector<std::string> calls;
};

void PrintTo(const unreachable_case& c, std::ostream* out) { *out << c.name; }

class unreachable_port : public real_binary, public ::testing::WithParamInterface<unreachable_case> {};

TEST_P(unreachable_port, runs_the_light_on_the_screen_and_says_why_on_row_12) {
  const auto started = std::chrono::steady_clock::now();
  auto pane = start(GetParam().settings);
  ASSERT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : 1"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);  // a held port is not waited for long
  auto expected = RUNNING_SCREEN;
  expected[11] = "Port parallèle 0x378 inaccessible\u00a0: " + GetParam().reason;
  expected[13] = "Chenillard simulé (D0 à D7)\u00a0: ■ · · · · · · ·";
  EXPECT_TRUE(shows_screen(*pane, expected)) << ::testing::PrintToString(pane->screen());
  ASSERT_TRUE(shows_row(*pane, 14, "Chenillard simulé (D0 à D7)\u00a0: · ■ · · · · · ·"));
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
  EXPECT_EQ(read_log(log_.path()).calls, GetParam().calls);
}

const std::string NO_PPDEV = "PORT_STANDIN_PPDEV=absent";

INSTANTIATE_TEST_SUITE_P(
    causes, unreachable_port,
    ::testing::Values(
        unreachable_case{"no_port_listed", {}, "inconnu du noyau (sudo modprobe parport_pc)", {}},
        unreachable_case{
            "port_elsewhere", {"PORT_STANDIN_PORTS=parport0@0x278"}, "inconnu du noyau (sudo modprobe parport_pc)", {}},
        unreachable_case{"access_refused",
                         {"PORT_STANDIN_PORTS=parport0@0x378@denied"},
                         "accès refusé à /dev/parport0 (groupe lp)",
                         {"open"}},
        unreachable_case{"node_of_root_alone",
                         {"PORT_STANDIN_PORTS=parport0@0x378@root0600"},
                         "accès refusé (/dev/parport0 root:root 0600)",
                         {"open"}},
        unreachable_case{"no_ppdev",
                         {"PORT_STANDIN_PORTS=parport0@0x378", NO_PPDEV},
                         "ppdev non chargé (sudo modprobe ppdev)",
                         {"ioperm"}},
        unreachable_case{"no_ppdev_and_the_port_held",
                         {"PORT_STANDIN_PORTS=parport0@0x378@printing", NO_PPDEV},
                         "occupé par un autre programme",
                         {}},
        unreachable_case{"node_missing",
                         {"PORT_STANDIN_PORTS=parport2@0x378@nonode"},
                         "/dev/parport2 absent (sudo udevadm trigger)",
                         {"open", "ioperm"}},
        unreachable_case{"node_missing_and_the_port_held",
                         {"PORT_STANDIN_PORTS=parport0@0x378@nonode@printing"},
                         "occupé par un autre programme",
                         {}},
        unreachable_case{"held_by_the_printer_driver",
                         {"PORT_STANDIN_PORTS=parport0@0x378@printing"},
                         "occupé par un autre programme",
                         {}},
        unreachable_case{"held_by_another_ppdev_program",
                         {"PORT_STANDIN_PORTS=parport0@0x378@held"},
                         "utilisé par un autre programme ppdev",
                         {}},
        unreachable_case{"held_alone_by_another_ppdev_program",
                         {"PORT_STANDIN_PORTS=parport0@0x378@alone"},
                         "utilisé par un autre programme ppdev",
                         {}},
        unreachable_case{"another_ppdev_program_between_its_claims",
                         {"PORT_STANDIN_PORTS=parport0@0x378@between"},
                         "utilisé par un autre programme ppdev",
                         {}},
        unreachable_case{"another_ppdev_program_beside_lp",
                         {"PORT_STANDIN_PORTS=parport0@0x378@lp@between"},
                         "utilisé par un autre programme ppdev",
                         {}},
        unreachable_case{"taken_by_lp_between_the_look_and_the_claim",
                         {"PORT_STANDIN_PORTS=parport0@0x378@taken"},
                         "occupé par un autre programme",
                         {"open", "claim", "close"}},
        unreachable_case{"registered_on_between_the_look_and_the_claim_alone",
                         {"PORT_STANDIN_PORTS=parport0@0x378@arrives"},
                         "occupé par un autre programme",
                         {"open", "exclusive", "claim", "close"}},
        unreachable_case{"node_of_another_ports_minor",
                         {"PORT_STANDIN_PORTS=parport0@0x378@minor:1,parport1@0x278"},
                         "/dev/parport0 désigne un autre port",
                         {"open", "close"}},
        unreachable_case{
            "node_fails", {"PORT_STANDIN_PORTS=parport0@0x378@eio"}, "erreur système nº 5 (EIO)", {"open"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With two ports, the one at 0x378 is driven, whatever the other one's
// number or state; the other one is never opened, so never waited for.
TEST_F(real_binary, of_two_ports_only_the_one_at_0x378_is_touched) {
  for (const char* ports : {"parport0@0x278@held,parport1@0x378", "parport0@0x378,parport1@0x278@held",
                            "parport0@0x278@alone,parport1@0x378"}) {
    std::ofstream(log_.path(), std::ios::trunc).close();
    auto pane = start({std::string("PORT_STANDIN_PORTS=") + ports});
    ASSERT_TRUE(shows_row(*pane, 5, "Valeur décimale envoyée : 1")) << ports;
    EXPECT_EQ(pane->screen()[11], "") << ports;
    pane->send_keys("q");
    ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); })) << ports;
    const auto log = read_log(log_.path());
    ASSERT_GE(log.calls.size(), 4u) << ports;
    const std::vector<std::string> first_calls = {"open", "exclusive", "claim", "write"};
    EXPECT_EQ(std::vector<std::string>(log.calls.begin(), log.calls.begin() + 4), first_calls) << ports;
    for (const auto& call : log.calls) EXPECT_EQ(call.find("other_port"), std::string::npos) << ports << call;
  }
}

TEST_F(real_binary, without_a_terminal_it_says_so_and_touches_neither_screen_nor_port) {
  int status = -1;
  std::string error;
  const auto out = run_command({CHASER_BINARY}, environment({A_FREE_PORT}), &status, &error);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(*out, "");
  EXPECT_NE(error.find("terminal"), std::string::npos) << error;
  EXPECT_TRUE(read_log(log_.path()).calls.empty());
}

TEST_F(real_binary, help_version_and_a_wrong_argument_answer_without_screen_or_port) {
  struct answer_case {
    std::vector<std::string> arguments;
    int status;
    std::string out_starts;  // empty: nothing on standard output
    std::string error;
  };
  for (const auto& [arguments, status, out_starts, expected_error] : std::vector<answer_case>{
           {{"--help"}, 0, "Utilisation\u00A0: chaser [-h | --help | --version]\n", ""},
           {{"-h"}, 0, "Utilisation\u00A0: chaser [-h | --help | --version]\n", ""},
           {{"--version"}, 0, "chaser " CHASER_VERSION "\n", ""},
           {{"--aide"},
            2,
            "",
            "chaser\u00A0: option inconnue «\u00A0--aide\u00A0».\nSaisissez «\u00A0chaser --help\u00A0» pour plus "
            "d'informations.\n"},
           {{"--help", "--help"},
            2,
            "",
            "chaser\u00A0: argument en trop «\u00A0--help\u00A0».\nSaisissez «\u00A0chaser --help\u00A0» pour plus "
            "d'informations.\n"},
           {{"--", "--help"},
            2,
            "",
            "chaser\u00A0: argument en trop «\u00A0--help\u00A0».\nSaisissez «\u00A0chaser --help\u00A0» pour plus "
            "d'informations.\n"},
       }) {
    const std::string named = ::testing::PrintToString(arguments);
    std::vector<std::string> argv = {CHASER_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int exit_status = -1;
    std::string error;
    const auto out = run_command(argv, environment({A_FREE_PORT}), &exit_status, &error);
    ASSERT_TRUE(out.has_value()) << named;
    EXPECT_EQ(exit_status, status) << named;
    if (out_starts.empty()) {
      EXPECT_EQ(*out, "") << named;
    } else {
      EXPECT_TRUE(out->starts_with(out_starts)) << *out;
    }
    EXPECT_EQ(error, expected_error) << named;
    EXPECT_TRUE(read_log(log_.path()).calls.empty()) << named;
  }
}

TEST_F(real_binary, help_or_version_that_cannot_be_written_says_so_with_status_1) {
  // The C locale's words for an error are English: its number and name
  // stand in for them.
  for (const auto& [command, why] : std::vector<std::pair<std::string, std::string>>{
           {"exec \"$0\" --help >/dev/full", "erreur système nº\u00A028 (ENOSPC)"},
           {"exec \"$0\" --version >&-", "erreur système nº\u00A09 (EBADF)"},
       }) {
    int status = -1;
    std::string error;
    const auto out =
        run_command({"sh", "-c", command, CHASER_BINARY}, environment({"LC_ALL=C.UTF-8"}), &status, &error);
    ASSERT_TRUE(out.has_value()) << command;
    EXPECT_EQ(status, 1) << command;
    EXPECT_EQ(error, "chaser\u00A0: erreur d'écriture\u00A0: " + why + ".\n") << command;
  }
}

// As cat and ls: SIGPIPE ends the program and nothing is said, also where
// the signal came ignored.
TEST_F(real_binary, help_or_version_into_a_pipe_whose_reader_has_gone_ends_quietly_by_sigpipe) {
  for (const char* option : {"--help", "--version"}) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);
    temp_file error;
    const pid_t pid = fork();
    if (pid == 0) {
      std::signal(SIGPIPE, SIG_IGN);
      const int error_fd = open(error.path().c_str(), O_WRONLY);
      if (error_fd < 0 || dup2(pipe_ends[1], 1) < 0 || dup2(error_fd, 2) < 0) _exit(127);
      execl(CHASER_BINARY, CHASER_BINARY, option, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_ends[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << option << ": status " << status;
    std::ifstream said(error.path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>()), "") << option;
  }
}

// The message names the type and the types to try, which every Debian
// system has.
TEST_F(real_binary, an_unusable_terminal_type_is_named_with_a_way_out_before_the_port_is_touched) {
  const std::string to_try =
      "\r\nEssayez «\u00A0TERM=xterm-256color chaser\u00A0», ou sur la console «\u00A0TERM=linux chaser\u00A0».\r\n";
  for (const auto& [type, said] : std::vector<std::pair<std::string, std::string>>{
           {"dumb", "le terminal «\u00A0dumb\u00A0» (variable TERM) ne sait pas placer le curseur."},
           {"no-such-terminal", "type de terminal «\u00A0no-such-terminal\u00A0» inconnu (variable TERM)."},
           {"x\x1b[2J", "type de terminal «\u00A0x\\x1B[2J\u00A0» inconnu (variable TERM)."},
           {"", "la variable TERM, qui donne le type de terminal, est vide ou absente."},
       }) {
    pty_run program({CHASER_BINARY}, environment({A_FREE_PORT, "TERM=" + type, "LC_ALL=C.UTF-8"}));
    ASSERT_GT(program.pid(), 0);
    const auto status = program.wait_for_end(10s);
    ASSERT_TRUE(status.has_value()) << type;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << type << ": " << *status;
    EXPECT_EQ(program.output(), "chaser\u00A0: " + said + to_try) << type;
    EXPECT_TRUE(read_log(log_.path()).calls.empty()) << type;
  }
}

// On each terminal type the pane's terminal can play, with text on the
// normal screen before the start and LINES and COLUMNS that say otherwise:
// the whole screen at its place, and q leaves a blank normal screen with
// the cursor at the top left.
TEST_F(real_binary, each_terminal_type_shows_the_whole_screen_and_q_leaves_the_screen_blank) {
  // A VT100 cannot hide its cursor.
  for (const auto& [type, hides_cursor] : std::vector<std::pair<std::string, bool>>{
           {"xterm-256color", true}, {"tmux-256color", true}, {"screen", true}, {"linux", true}, {"vt100", false}}) {
    SCOPED_TRACE(type);
    auto pane = start({A_FREE_PORT, "LINES=10", "COLUMNS=40"},
                      {"sh", "-c", "printf 'du texte avant le programme\n'; TERM=$1 exec \"$0\"", CHASER_BINARY, type});
    ASSERT_TRUE(shows_screen(*pane, RUNNING_SCREEN)) << ::testing::PrintToString(pane->screen());
    EXPECT_EQ(pane->display("#{cursor_flag}"), hides_cursor ? "0" : "1");
    pane->send_keys("q");
    ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
    EXPECT_EQ(pane->exit_status(), 0);
    EXPECT_EQ(pane->screen(), std::vector<std::string>(25, "")) << ::testing::PrintToString(pane->screen());
    EXPECT_EQ(pane->display("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 0,0");
  }
}

// A VT52 places the cursor with ESC Y and two bytes, and has no alternate
// screen or colours: the program speaks its language only.
TEST_F(real_binary, on_a_vt52_it_writes_the_vt52s_own_sequences) {
  pty_run program({CHASER_BINARY}, environment({A_FREE_PORT, "TERM=vt52", "LC_ALL=C.UTF-8"}));
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.read_until("Dorvenlac)", 5s)) << program.output();
  program.type("q");
  const auto status = program.wait_for_end(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  const std::string& bytes = program.output();
  EXPECT_TRUE(bytes.starts_with("\x1bH\x1bJContrôle du port Parallèle")) << bytes.substr(0, 40);
  EXPECT_NE(bytes.find("\x1bY$ Valeur décimale envoyée :"), std::string::npos);  // row 5, column 1
  EXPECT_EQ(bytes.find("\x1b["), std::string::npos);                             // nothing of ANSI's
  EXPECT_TRUE(bytes.ends_with("\x1bH\x1bJ"));
}

}  // namespace
}  // namespace chaser::testing
