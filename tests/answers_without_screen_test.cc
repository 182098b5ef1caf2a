// Without a terminal, and to its options, the real binary answers with no screen and no port touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "processes.h"
#include "real_binary.h"

namespace chaser::testing {
namespace {

TEST_F(real_binary, without_a_terminal_it_says_so_and_touches_neither_screen_nor_port) {
  // No exit status is negative, so the check below cannot pass on a status that was never filled
  // in.
  int status = -1;
  std::string error;
  const auto out = run_command({CHASER_BINARY}, environment({A_FREE_PORT}), &status, &error);
  // Stops the test here: the checks below dereference out, which holds nothing when the run gave
  // no output to compare.
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(*out, "");
  EXPECT_NE(error.find("terminal"), std::string::npos) << error;
  EXPECT_TRUE(read_log(log_.path()).calls.empty());
}

TEST_F(real_binary, help_version_and_a_wrong_argument_answer_without_screen_or_port) {
  // One command line and its whole answer. Standard output is compared by its beginning, standard
  // error in full: text after the usage line may change freely, but one more byte in an error
  // message fails the case.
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
    // Every string starts with an empty one, so starts_with() would accept any output here; only
    // equality shows that nothing was printed.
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
    // The shell takes the argument after the command string as its $0, which spares quoting the
    // binary's path inside the command. Because of exec the program replaces the shell, so the
    // status is the program's own. Writing to /dev/full fails with ENOSPC; with descriptor 1
    // closed by >&-, it fails with EBADF.
    const auto out = run_command({"sh", "-c", command, CHASER_BINARY}, environment({"LC_ALL=C.UTF-8", "LANGUAGE="}),
                                 &status, &error);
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
    // Closed before the fork, so that neither process holds a read end: the child's first write
    // then surely finds no reader.
    close(pipe_ends[0]);
    temp_file error;
    const pid_t pid = fork();
    if (pid == 0) {
      // An ignored signal stays ignored across exec, unlike a handler, so the program starts with
      // SIGPIPE ignored and would get EPIPE from its write.
      std::signal(SIGPIPE, SIG_IGN);
      const int error_fd = open(error.path().c_str(), O_WRONLY);
      // A failed setup leaves by a normal exit with 127, which the WIFSIGNALED check rejects.
      // _exit() also keeps the child from flushing stdio buffers copied from the test process.
      if (error_fd < 0 || dup2(pipe_ends[1], 1) < 0 || dup2(error_fd, 2) < 0) _exit(127);
      execl(CHASER_BINARY, CHASER_BINARY, option, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_ends[1]);
    // After a failed fork, waitpid(-1) would wait for any child at all.
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Death by the signal itself is required: a plain exit with 141, the number a shell reports
    // for SIGPIPE (128 + 13), does not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << option << ": status " << status;
    std::ifstream said(error.path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>()), "") << option;
  }
}

}  // namespace
}  // namespace chaser::testing
