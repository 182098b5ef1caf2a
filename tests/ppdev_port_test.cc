// The ppdev port's opening on files that are no port: what it reports, and
// that it leaves the alarm and the signal mask as it found them. No test
// opens a real port.
#include "device/port/ppdev_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "scratch_path.h"

namespace chaser {
namespace {

using namespace std::chrono_literals;
using outcome = ppdev_port::outcome;

void own_alarm(int) {}

dev_t device_of(const char* path) {
  struct stat file {};
  stat(path, &file);
  return file.st_rdev;
}

TEST(ppdev_port, opens_only_the_node_asked_for_and_reports_the_call_that_failed) {
  const dev_t null_device = device_of("/dev/null");
  ASSERT_NE(null_device, dev_t{0});
  // A plain file that whoever runs the tests may open for reading and
  // writing.
  std::string plain_file = testing::scratch_template("chaser-plain-");
  const int plain_fd = mkstemp(plain_file.data());
  ASSERT_GE(plain_fd, 0);
  close(plain_fd);
  const struct {
    const char* node;
    dev_t asked_for;
    outcome result;
    int system_error;
  } cases[] = {
      {"/tmp/chaser-no-such-parport", null_device, outcome::not_opened, ENOENT},
      // Another device's node, another minor, a file that is no device.
      {"/dev/null", makedev(99, 0), outcome::leads_elsewhere, 0},
      {"/dev/null", makedev(major(null_device), minor(null_device) + 1), outcome::leads_elsewhere, 0},
      {plain_file.c_str(), makedev(99, 0), outcome::leads_elsewhere, 0},
      // The node asked for, which knows no ppdev ioctl: the claim fails at once.
      {"/dev/null", null_device, outcome::not_claimed, ENOTTY},
  };
  for (const auto& c : cases) {
    for (const auto mode : {ppdev_port::claim_mode::alone, ppdev_port::claim_mode::shared}) {
      const auto opened = ppdev_port::open(c.node, c.asked_for, 0x378, mode, 1000ms);
      EXPECT_EQ(opened.port, nullptr) << c.node;
      EXPECT_EQ(opened.result, c.result) << c.node;
      EXPECT_EQ(opened.system_error, c.system_error) << c.node;
    }
  }
  unlink(plain_file.c_str());
}

TEST(ppdev_port, puts_the_alarms_handler_and_timer_and_the_signal_mask_back_after_the_claim) {
  struct sigaction mine {};
  mine.sa_handler = own_alarm;
  sigemptyset(&mine.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGALRM, &mine, &before), 0);
  itimerval later{};
  later.it_value.tv_sec = 100;
  ASSERT_EQ(setitimer(ITIMER_REAL, &later, nullptr), 0);
  // Started with SIGALRM and SIGUSR1 blocked: the claim lets its alarm
  // through, then blocks them again.
  sigset_t inherited, mask_before;
  sigemptyset(&inherited);
  sigaddset(&inherited, SIGALRM);
  sigaddset(&inherited, SIGUSR1);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &inherited, &mask_before), 0);

  ppdev_port::open("/dev/null", device_of("/dev/null"), 0x378, ppdev_port::claim_mode::shared, 1000ms);

  sigset_t mask_after;
  sigprocmask(SIG_SETMASK, &mask_before, &mask_after);
  EXPECT_TRUE(sigismember(&mask_after, SIGALRM));
  EXPECT_TRUE(sigismember(&mask_after, SIGUSR1));
  EXPECT_FALSE(sigismember(&mask_after, SIGTERM));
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
