// The real binary where a call it makes fails: a sigaction refused at the
// start refuses to start, a terminal whose writes fail ends the program as
// a hang-up does, and a failure it can do nothing about goes to the log
// that CHASER_LOG names, which is never reached through a link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "pty_run.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

class failed_calls : public real_binary {
 protected:
  void SetUp() override {}  // a terminal of its own, no tmux
  std::vector<std::string> refused(long number, int failure) const {
    return {REFUSE_SYSTEM_CALL, std::to_string(number), std::to_string(failure), CHASER_BINARY};
  }
};

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST_F(failed_calls, a_refused_sigaction_at_the_start_refuses_to_start_and_says_why) {
  if (SANITIZED_BINARY) GTEST_SKIP() << "the sanitizers' runtimes set their own signal handlers before the program";
  pty_run program(refused(SYS_rt_sigaction, EINVAL), environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}));
  ASSERT_GT(program.pid(), 0);
  const auto status = program.wait_for_end(5s);
  ASSERT_TRUE(status.has_value()) << "it ran: " << ::testing::PrintToString(program.output());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(program.output().find("impossible de recevoir les signaux"), std::string::npos)
      << ::testing::PrintToString(program.output());
  EXPECT_EQ(program.output().find("\x1b[?1049h"), std::string::npos) << "the screen was taken";
}

// Every write fails with EIO, as on a terminal gone: the program ends as on
// a hang-up, its modes given back, rather than try its writes again for ever.
TEST_F(failed_calls, a_terminal_whose_writes_fail_ends_the_program_as_a_hang_up) {
  if (SANITIZED_BINARY) GTEST_SKIP() << "AddressSanitizer checks memory with write(), which the filter refuses";
  pty_run program(refused(SYS_write, EIO), environment({A_FREE_PORT, "LC_ALL=C.UTF-8"}));
  ASSERT_GT(program.pid(), 0);
  const auto status = program.wait_for_end(5s + ENDS_WITHIN);
  ASSERT_TRUE(status.has_value()) << "it ran on";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << *status;
  const auto modes = program.local_modes();
  ASSERT_TRUE(modes.has_value());
  EXPECT_NE(*modes & ICANON, 0u) << "the modes were not given back";
  EXPECT_NE(*modes & ECHO, 0u) << "the modes were not given back";
}

TEST_F(failed_calls, the_log_names_the_call_that_failed_and_its_errno) {
  temp_file log;
  pty_run program(refused(SYS_epoll_pwait2, EPERM),
                  environment({A_FREE_PORT, "LC_ALL=C.UTF-8", "CHASER_LOG=" + log.path()}));
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.read_until("\b8", 5s)) << ::testing::PrintToString(program.output());
  ASSERT_TRUE(program.type("q"));
  const auto status = program.wait_for_end(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(contents(log.path()), "epoll_pwait2 EPERM 1\n");
}

TEST_F(failed_calls, a_log_named_through_a_link_is_not_written_and_the_program_says_so) {
  temp_file target;
  temp_file link;
  ASSERT_EQ(unlink(link.path().c_str()), 0);
  ASSERT_EQ(symlink(target.path().c_str(), link.path().c_str()), 0);
  pty_run program(refused(SYS_epoll_pwait2, EPERM),
                  environment({A_FREE_PORT, "LC_ALL=C.UTF-8", "CHASER_LOG=" + link.path()}));
  ASSERT_GT(program.pid(), 0);
  const auto status = program.wait_for_end(5s);
  ASSERT_TRUE(status.has_value()) << "it ran: " << ::testing::PrintToString(program.output());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(program.output().find("CHASER_LOG est un lien symbolique"), std::string::npos)
      << ::testing::PrintToString(program.output());
  EXPECT_EQ(contents(target.path()), "");
}

TEST_F(failed_calls, a_log_that_is_a_fifo_without_a_reader_is_refused_at_once) {
  temp_file fifo;
  ASSERT_EQ(unlink(fifo.path().c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.path().c_str(), 0600), 0);
  pty_run program({CHASER_BINARY}, environment({A_FREE_PORT, "LC_ALL=C.UTF-8", "CHASER_LOG=" + fifo.path()}));
  ASSERT_GT(program.pid(), 0);
  const auto status = program.wait_for_end(5s);
  ASSERT_TRUE(status.has_value()) << "it waited: " << ::testing::PrintToString(program.output());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(program.output().find("CHASER_LOG n'est pas un fichier ordinaire"), std::string::npos)
      << ::testing::PrintToString(program.output());
}

}  // namespace
}  // namespace chaser::testing
