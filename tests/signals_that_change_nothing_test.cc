// The real binary under signals that must not change what it does: those
// its parent had ignored, resizes that come thick and fast, and stops in a
// process group that no shell's job control can continue.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// The light holds each value 250 ms at the program's default delay.
constexpr std::chrono::milliseconds DEFAULT_STEP{250};

// The program's process: the command of the pane, or the first of its
// descendants that runs the binary.
pid_t program_pid(tmux_session& pane) {
  std::error_code error;
  for (pid_t pid = pane.command_pid(); pid > 0; pid = first_child(pid)) {
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == CHASER_BINARY) return pid;
  }
  return 0;
}

bool holds_the_terminal(tmux_session& pane) {
  const auto modes = pane.terminal_modes();
  return modes && !(modes->c_lflag & (ECHO | ICANON)) && pane.display("#{cursor_flag}") == "0";
}

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class job_control : public real_binary {
 protected:
  // Starts command on a port at 0x378, waits for its first screen, and
  // finds the program's process.
  std::unique_ptr<tmux_session> start_running(const std::vector<std::string>& command) {
    auto pane = start({A_FREE_PORT}, command);
    EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
    EXPECT_TRUE(port_taken(log_.path()));
    program_ = program_pid(*pane);
    EXPECT_GT(program_, 0);
    return pane;
  }
  // The program runs on as if nothing had come: not stopped, holding the
  // terminal, the light stepping on, its screen whole.
  void expect_running_on(tmux_session& pane) {
    const auto writes_before = read_log(log_.path()).writes.size();
    std::this_thread::sleep_for(3 * DEFAULT_STEP);
    EXPECT_FALSE(process_stopped(program_));
    EXPECT_FALSE(pane.exit_status().has_value());
    EXPECT_TRUE(holds_the_terminal(pane));
    EXPECT_GT(read_log(log_.path()).writes.size(), writes_before);
    EXPECT_TRUE(shows_row(pane, 22, RUNNING_SCREEN[21])) << ::testing::PrintToString(pane.screen());
  }
  static void expect_q_ends_it_with_0(tmux_session& pane) {
    pane.send_keys("q");
    ASSERT_TRUE(tmux_session::wait_until([&] { return pane.exit_status().has_value(); }));
    EXPECT_EQ(pane.exit_status(), 0);
  }
  pid_t program_ = 0;
};

TEST_F(job_control, signals_its_parent_ignored_stay_ignored) {
  auto pane = start_running({"sh", "-c", "trap '' INT HUP USR1 SYS TRAP; exec \"$0\"", CHASER_BINARY});
  for (const int number : {SIGINT, SIGHUP, SIGUSR1, SIGSYS, SIGTRAP}) {
    ASSERT_TRUE(signal_process(*pane, program_, number));
  }
  expect_running_on(*pane);
  expect_q_ends_it_with_0(*pane);
}

TEST_F(job_control, resizes_every_50_ms_do_not_shorten_the_lights_delay) {
  auto pane = start_running({CHASER_BINARY});
  const std::int64_t storm_start = monotonic_ns();
  for (int sent = 0; sent < 60; ++sent) {
    ASSERT_TRUE(signal_process(*pane, program_, SIGWINCH));
    std::this_thread::sleep_for(50ms);
  }
  const port_log log = read_log(log_.path());
  std::vector<std::int64_t> times;
  for (const std::int64_t time : log.times) {
    if (time >= storm_start) times.push_back(time);
  }
  // The light went on all along, and each value was held its whole delay
  // but for the few milliseconds a step may carry over from the one before.
  ASSERT_GE(times.size(), 6u);
  const std::int64_t least = std::chrono::nanoseconds(DEFAULT_STEP - 5ms).count();
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], least) << "step " << i;
  expect_q_ends_it_with_0(*pane);
}

// A pane's first process leads a session of its own; started without job
// control, the program shares its process group, and no member of that
// group has its parent in another group of the session: the group is
// orphaned, and the kernel would drop a stop sent to a program that leaves
// the stops at their default.
class orphaned_group : public job_control, public ::testing::WithParamInterface<named_command> {};

TEST_P(orphaned_group, a_stop_from_outside_changes_nothing) {
  auto pane = start_running(GetParam().command);
  // Not even for a moment is the terminal given back: the cursor is never
  // shown.
  temp_file output;
  pane->record_output(output.path());
  ASSERT_TRUE(tmux_session::wait_until([&] { return std::filesystem::file_size(output.path()) > 0; }));
  for (const int number : {SIGTSTP, SIGTTIN, SIGTTOU}) ASSERT_TRUE(signal_process(*pane, program_, number));
  expect_running_on(*pane);
  pane->stop_recording();
  std::ifstream written(output.path(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("\x1b[?25h"), std::string::npos) << ::testing::PrintToString(bytes);
  expect_q_ends_it_with_0(*pane);
}

INSTANTIATE_TEST_SUITE_P(started_without_job_control, orphaned_group,
                         ::testing::Values(named_command{"under_sh_c_that_goes_on_after_it",
                                                         {"sh", "-c", "\"$0\"; exit $?", CHASER_BINARY}},
                                           named_command{"exec_by_sh_c", {"sh", "-c", "exec \"$0\"", CHASER_BINARY}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaser::testing
