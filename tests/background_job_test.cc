// The real binary as a job whose terminal another process group takes
// without stopping it (a shell's bg after kill -TSTP, a session leader's
// tcsetpgrp): it draws nothing, reads no key and all but sleeps; it stops
// as a read in the background would stop it, or, in an orphaned group,
// runs its light on the port until it has the foreground again.

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>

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
  bool key_typed;  // at once, before the program has looked at the foreground
};
void PrintTo(const background_case& c, std::ostream* out) { *out << c.name; }

class background_job : public real_binary, public ::testing::WithParamInterface<background_case> {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux
};

TEST_P(background_job, draws_nothing_and_all_but_sleeps_until_it_has_the_foreground_again) {
  const auto [name, orphaned, tostop, key_typed] = GetParam();
  job_on_terminal job({CHASER_BINARY}, environment({A_FREE_PORT}), {orphaned, tostop});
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
  if (orphaned) {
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
                                           background_case{"orphaned_with_tostop_and_a_key", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaser::testing
