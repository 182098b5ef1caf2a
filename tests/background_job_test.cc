// The real binary as a job whose terminal another process group takes
// without stopping it (a shell's bg after kill -TSTP, a session leader's
// tcsetpgrp): it draws nothing, reads no key and all but sleeps; it stops
// as a read in the background would stop it, or, in an orphaned group or
// where SIGTTIN was ignored at the start, runs its light on the port until
// it has the foreground again.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "job_on_terminal.h"
#include "port_log.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

struct background_case {
  const char* name;
  bool orphaned;
  bool tostop;
  bool key_typed;                // at once, before the program has looked at the foreground
  bool sigttin_ignored = false;  // by the program's parent
};
void PrintTo(const background_case& c, std::ostream* out) { *out << c.name; }

class background_job : public real_binary, public ::testing::WithParamInterface<background_case> {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux
};

TEST_P(background_job, draws_nothing_and_all_but_sleeps_until_it_has_the_foreground_again) {
  const auto [name, orphaned, tostop, key_typed, sigttin_ignored] = GetParam();
  const std::vector<std::string> command =
      sigttin_ignored ? std::vector<std::string>{"/bin/sh", "-c", "trap '' TTIN && exec \"$0\"", CHASER_BINARY}
                      : std::vector<std::string>{CHASER_BINARY};
  job_on_terminal job(command, environment({A_FREE_PORT}), {orphaned, tostop});
  ASSERT_GT(job.job(), 0);
  ASSERT_TRUE(job.read_for(5s, "Vitesse : 5000"));

  // A key typed at once, for the job in the foreground, comes to the
  // program before it has looked at the foreground: its read is refused.
  ASSERT_TRUE(job.take_foreground());
  if (key_typed) job.type("x");
  // The program looks at the foreground before it draws, at most a step
  // later.
  job.read_for(500ms);
  job.forget_output();
  const std::size_t port_writes = read_log(log_.path()).writes.size();
  const auto used_before = job.processor_time();
  const auto start = clock::now();
  job.read_for(2s);
  const auto used = job.processor_time() - used_before;
  const auto elapsed = clock::now() - start;
  EXPECT_LT(used * 20, elapsed) << "more than 5 % of a core";
  EXPECT_EQ(job.output(), "");
  if (orphaned || sigttin_ignored) {
    EXPECT_NE(job.state(), 'T');
    EXPECT_GT(read_log(log_.path()).writes.size(), port_writes) << "the light stopped";
  } else {
    EXPECT_EQ(job.state(), 'T');
  }

  // Back in the foreground, the whole screen is drawn again.
  ASSERT_TRUE(job.give_foreground_back());
  EXPECT_TRUE(job.read_for(5s, "Dorvenlac"));
  EXPECT_EQ(job.local_modes() & ECHO, 0u);
  job.type("q");
  EXPECT_TRUE(tmux_session::wait_until([&] { return job.state() == 0 || job.state() == 'Z'; }));
  EXPECT_NE(job.local_modes() & ECHO, 0u);
}

INSTANTIATE_TEST_SUITE_P(job_control, background_job,
                         ::testing::Values(background_case{"stopped", false, false, false},
                                           background_case{"stopped_by_a_key", false, false, true},
                                           background_case{"stopped_with_tostop", false, true, false},
                                           background_case{"orphaned", true, false, false},
                                           background_case{"orphaned_with_a_key", true, false, true},
                                           background_case{"orphaned_with_tostop_and_a_key", true, true, true},
                                           background_case{"sigttin_ignored", false, false, false, true},
                                           background_case{"sigttin_ignored_and_a_key", false, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The job as another process group takes the terminal from it at awkward
// moments: it never writes over that group's output, and once it has the
// foreground again it draws its whole screen and q ends it.
class foreground_taken : public real_binary {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux

  static bool comes_to(const job_on_terminal& job, char state) {
    return tmux_session::wait_until([&] { return job.state() == state; });
  }
  // Gives the foreground back: the whole screen comes, and q ends the job
  // with the terminal's modes given back.
  static void expect_back_and_ended_by_q(job_on_terminal& job) {
    ASSERT_TRUE(job.give_foreground_back());
    EXPECT_TRUE(job.read_for(5s, "Dorvenlac")) << ::testing::PrintToString(job.output());
    job.type("q");
    EXPECT_TRUE(tmux_session::wait_until([&] { return job.state() == 0 || job.state() == 'Z'; }));
    EXPECT_NE(job.local_modes() & ECHO, 0u);
  }
};

// What gives the terminal back: the normal screen and the cursor shown.
bool gives_back(const std::string& bytes) {
  return bytes.find("\x1b[?1049l") != std::string::npos || bytes.find("\x1b[?25h") != std::string::npos;
}

TEST_F(foreground_taken, a_stop_right_after_writes_no_give_back_over_the_other_group) {
  job_on_terminal job({CHASER_BINARY}, environment({A_FREE_PORT}), {});
  ASSERT_GT(job.job(), 0);
  ASSERT_TRUE(job.read_for(5s, "Vitesse : 5000"));
  ASSERT_TRUE(job.take_foreground());
  job.forget_output();
  ASSERT_EQ(kill(job.job(), SIGTSTP), 0);
  ASSERT_TRUE(comes_to(job, 'T'));
  job.read_for(300ms);
  EXPECT_FALSE(gives_back(job.output())) << ::testing::PrintToString(job.output());
  expect_back_and_ended_by_q(job);
}

// As a shell's bg after a SIGSTOP: the job goes on in the background, its
// light running, and leaves the terminal to the shell. The stop comes at
// once or after steps whose frames the terminal has not been read for:
// what the job wrote before the stop is not what it writes after.
class continued_in_the_background : public foreground_taken, public ::testing::WithParamInterface<int> {};

TEST_P(continued_in_the_background, after_sigstop_it_runs_on_and_draws_nothing) {
  job_on_terminal job({CHASER_BINARY}, environment({A_FREE_PORT}), {});
  ASSERT_GT(job.job(), 0);
  ASSERT_TRUE(job.read_for(5s, "Vitesse : 5000"));
  const std::size_t steps_before = read_log(log_.path()).writes.size() + static_cast<std::size_t>(GetParam());
  ASSERT_TRUE(tmux_session::wait_until([&] { return read_log(log_.path()).writes.size() >= steps_before; }));
  ASSERT_EQ(kill(job.job(), SIGSTOP), 0);
  ASSERT_TRUE(comes_to(job, 'T'));
  ASSERT_TRUE(job.take_foreground());
  job.read_what_waits();
  job.forget_output();
  const std::size_t port_writes = read_log(log_.path()).writes.size();
  ASSERT_EQ(kill(job.job(), SIGCONT), 0);
  // Three steps of the light, however long a busy machine makes them.
  EXPECT_TRUE(tmux_session::wait_until(
      [&] {
        job.read_for(20ms);
        return read_log(log_.path()).writes.size() > port_writes + 2;
      },
      10s))
      << "the light stopped";
  EXPECT_EQ(job.output(), "");
  EXPECT_NE(job.state(), 'T') << "it stopped itself";
  expect_back_and_ended_by_q(job);
}

INSTANTIATE_TEST_SUITE_P(foreground_taken, continued_in_the_background, ::testing::Values(0, 4),
                         [](const auto& info) { return "stopped_after_" + std::to_string(info.param) + "_steps"; });

// A fault signal once the job goes on in the background ends it, and
// writes nothing over the other group's output: neither the give-back's
// bytes nor anything else.
TEST_F(foreground_taken, a_fault_signal_after_a_continue_in_the_background_writes_nothing) {
  // No core file is left behind by the test.
  job_on_terminal job({"/bin/sh", "-c", "ulimit -c 0 && exec \"$0\"", CHASER_BINARY}, environment({A_FREE_PORT}), {});
  ASSERT_GT(job.job(), 0);
  ASSERT_TRUE(job.read_for(5s, "Vitesse : 5000"));
  ASSERT_EQ(kill(job.job(), SIGSTOP), 0);
  ASSERT_TRUE(comes_to(job, 'T'));
  ASSERT_TRUE(job.take_foreground());
  ASSERT_EQ(kill(job.job(), SIGCONT), 0);
  // The program looks at the foreground before it draws, at most a step
  // later.
  job.read_for(500ms);
  job.forget_output();
  ASSERT_EQ(kill(job.job(), SIGABRT), 0);
  EXPECT_TRUE(tmux_session::wait_until([&] { return job.state() == 0 || job.state() == 'Z'; }));
  job.read_for(300ms);
  EXPECT_EQ(job.output(), "");
}

// An orphaned job, which no stop can stop, whose output was suspended when
// it lost the foreground: once output goes on it all but sleeps.
TEST_F(foreground_taken, an_orphaned_job_whose_output_was_held_sleeps_once_output_goes_on) {
  job_on_terminal job({CHASER_BINARY}, environment({A_FREE_PORT}), {.orphaned = true});
  ASSERT_GT(job.job(), 0);
  ASSERT_TRUE(job.read_for(5s, "Vitesse : 5000"));
  ASSERT_TRUE(job.suspend_output(true));
  std::this_thread::sleep_for(600ms);  // steps whose frames wait
  // A key it reads tells it at once that the terminal is another's.
  ASSERT_TRUE(job.take_foreground());
  job.type("x");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(job.suspend_output(false));
  job.read_for(500ms);
  const auto used_before = job.processor_time();
  const auto start = clock::now();
  job.read_for(2s);
  const auto used = job.processor_time() - used_before;
  EXPECT_LT(used * 20, clock::now() - start) << "more than 5 % of a core";
  EXPECT_NE(job.state(), 'T');
  expect_back_and_ended_by_q(job);
}

}  // namespace
}  // namespace chaser::testing
