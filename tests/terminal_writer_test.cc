#include "device/terminal/terminal_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>

#include "device/events/signals.h"

namespace chaser::testing {
namespace {

// Reads what the far end of a pseudo-terminal has, within a moment.
std::string read_far_end(int far_end) {
  std::string got;
  char buffer[4096];
  pollfd ready{far_end, POLLIN, 0};
  while (poll(&ready, 1, 200) == 1) {
    const ssize_t n = read(far_end, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// A terminal whose output is suspended (tcflow), as a paused pane or a
// stalled line: the writer keeps what it must not lose, never blocks, never
// asks to be woken at once by a terminal that takes nothing, and sends what
// it kept, in order, once output goes on.
TEST(terminal_writer, keeps_what_a_suspended_terminal_does_not_take_and_sends_it_when_it_goes_on) {
  int far_end = -1, terminal = -1;
  ASSERT_EQ(openpty(&far_end, &terminal, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  const int flags_before = fcntl(terminal, F_GETFL);

  terminal_writer writer;
  writer.open(terminal);
  EXPECT_NE(writer.fd(), terminal);  // a file of its own
  EXPECT_EQ(fcntl(terminal, F_GETFL), flags_before);

  writer.write("one ");
  EXPECT_FALSE(writer.pending());
  EXPECT_EQ(read_far_end(far_end), "one ");

  ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
  const auto start = std::chrono::steady_clock::now();
  // Bytes that can be made again are not kept when none is taken.
  EXPECT_FALSE(writer.offer("made again "));
  EXPECT_FALSE(writer.pending());
  EXPECT_TRUE(writer.blocked());
  EXPECT_TRUE(writer.waits_for_writable());
  writer.write("two ");
  writer.write("three");  // after what waits, not before
  EXPECT_TRUE(writer.pending());
  // Told it may write, it takes nothing: it then waits a while.
  writer.write_pending();
  EXPECT_TRUE(writer.pending());
  EXPECT_FALSE(writer.waits_for_writable());
  EXPECT_GE(writer.retry_at(), start + terminal_writer::RETRY_INTERVAL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));  // never blocked

  ASSERT_EQ(tcflow(terminal, TCOON), 0);
  writer.write_pending();
  EXPECT_FALSE(writer.pending());
  EXPECT_FALSE(writer.blocked());
  EXPECT_EQ(writer.retry_at(), terminal_writer::time_point::max());
  EXPECT_EQ(read_far_end(far_end), "two three");
  close(terminal);
  close(far_end);
}

// A pipe, as a file the writer cannot open again: it writes on the file
// itself. filled leaves room for room bytes.
struct output_pipe {
  explicit output_pipe(int flags) {
    if (pipe2(ends, flags) != 0) ends[0] = ends[1] = -1;
  }
  ~output_pipe() {
    close(ends[0]);
    close(ends[1]);
  }
  void fill_leaving(std::size_t room) {
    const int flags = fcntl(ends[1], F_GETFL);
    fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
    while (write(ends[1], "x", 1) > 0) {
    }
    fcntl(ends[1], F_SETFL, flags);
    std::string drained(room, '\0');
    if (room > 0) [[maybe_unused]]
      const ssize_t got = read(ends[0], drained.data(), room);
  }
  std::string drain() {
    std::string got;
    char buffer[65536];
    pollfd ready{ends[0], POLLIN, 0};
    while (poll(&ready, 1, 0) == 1) {
      const ssize_t n = read(ends[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  int ends[2];
};

// Of a write the terminal takes a part of, the rest goes out, in order,
// once it takes output again; nothing is lost and nothing comes twice.
TEST(terminal_writer, the_rest_of_a_write_taken_in_part_goes_out_next) {
  output_pipe out(O_NONBLOCK);
  out.fill_leaving(4096);
  terminal_writer writer;
  writer.open(out.ends[1]);
  EXPECT_TRUE(writer.may_block());  // the pipe itself: no name to open again
  std::string bytes;
  for (int i = 0; bytes.size() < 10000; ++i) bytes += std::to_string(i) + " ";
  writer.write(bytes);
  EXPECT_TRUE(writer.pending());
  EXPECT_TRUE(writer.waits_for_writable());
  std::string got = out.drain();
  got.erase(0, got.find_first_not_of('x'));
  writer.write_pending();
  EXPECT_FALSE(writer.pending());
  EXPECT_EQ(got + out.drain(), bytes);
}

// On a file whose writes wait (the shell's own, where the terminal cannot
// be opened again), a write the terminal takes nothing of is cut short in
// a moment and goes back to the wait, never retried: the bytes are kept
// for later, whatever the program inherited of the timer's signal. In a
// child, whose signals are routed as the program's.
struct inherited_case {
  const char* name;
  void (*inherit)();
};
void PrintTo(const inherited_case& c, std::ostream* out) { *out << c.name; }

class bounded_writer : public ::testing::TestWithParam<inherited_case> {};

TEST_P(bounded_writer, a_write_that_would_wait_is_cut_short_and_kept) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    GetParam().inherit();
    if (route_signals() != 0) _exit(10);
    output_pipe out(0);
    out.fill_leaving(0);
    terminal_writer writer;
    writer.open(out.ends[1]);
    const auto start = std::chrono::steady_clock::now();
    writer.write("kept");
    const auto took = std::chrono::steady_clock::now() - start;
    if (!writer.pending() || !writer.blocked()) _exit(1);
    if (took > std::chrono::seconds(2)) _exit(2);
    out.drain();
    writer.write_pending();
    _exit(!writer.pending() && out.drain() == "kept" ? 0 : 3);
  }
  // A write that waits for ever is a failure, not a hang.
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the write waited";
    }
    usleep(10'000);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(terminal_writer, bounded_writer,
                         ::testing::Values(inherited_case{"default", [] {}},
                                           inherited_case{"signal_ignored",
                                                          [] { signal(WRITE_BOUND_SIGNAL, SIG_IGN); }},
                                           inherited_case{"signal_blocked",
                                                          [] {
                                                            sigset_t blocked{};
                                                            sigemptyset(&blocked);
                                                            sigaddset(&blocked, WRITE_BOUND_SIGNAL);
                                                            sigprocmask(SIG_BLOCK, &blocked, nullptr);
                                                          }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bound's timer is made only once its signal has the program's handler:
// at its default action, the timer's signal would end the program.
TEST(bounded_write, is_made_only_once_its_signal_is_routed) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bounded_write before;
    if (before.prepare()) _exit(1);
    if (route_signals() != 0) _exit(10);
    bounded_write after;
    _exit(after.prepare() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace chaser::testing
