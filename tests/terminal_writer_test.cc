#include "device/terminal/terminal_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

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

}  // namespace
}  // namespace chaser::testing
