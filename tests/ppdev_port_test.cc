// The ppdev port's opening on files that are no port: what it reports, and
// that it leaves the alarm as it found it. No test opens a real port.
#include "device/port/ppdev_port.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cerrno>
#include <csignal>

namespace chaser {
namespace {

using namespace std::chrono_literals;

void own_alarm(int) {}

TEST(ppdev_port, reports_the_call_that_failed_with_its_errno) {
  const auto missing = ppdev_port::open("/tmp/chaser-no-such-parport", 0x378, 1000ms);
  EXPECT_EQ(missing.port, nullptr);
  EXPECT_FALSE(missing.node_opened);
  EXPECT_EQ(missing.system_error, ENOENT);

  // /dev/null opens, but knows no ppdev ioctl: the claim fails at once.
  const auto not_a_port = ppdev_port::open("/dev/null", 0x378, 1000ms);
  EXPECT_EQ(not_a_port.port, nullptr);
  EXPECT_TRUE(not_a_port.node_opened);
  EXPECT_EQ(not_a_port.system_error, ENOTTY);
}

TEST(ppdev_port, puts_the_alarms_handler_and_timer_back_after_the_claim) {
  struct sigaction mine {};
  mine.sa_handler = own_alarm;
  sigemptyset(&mine.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGALRM, &mine, &before), 0);
  itimerval later{};
  later.it_value.tv_sec = 100;
  ASSERT_EQ(setitimer(ITIMER_REAL, &later, nullptr), 0);

  ppdev_port::open("/dev/null", 0x378, 1000ms);

  struct sigaction after {};
  sigaction(SIGALRM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, own_alarm);
  itimerval left{};
  getitimer(ITIMER_REAL, &left);
  EXPECT_GT(left.it_value.tv_sec, 90);
  EXPECT_EQ(left.it_interval.tv_sec, 0);
  EXPECT_EQ(left.it_interval.tv_usec, 0);

  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &before, nullptr);
}

}  // namespace
}  // namespace chaser
