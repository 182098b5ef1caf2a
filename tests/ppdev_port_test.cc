// The ppdev port's opening on files that are no port: what it reports. No
// test opens a real port.
#include "device/port/ppdev_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "scratch_path.h"

namespace chaser {
namespace {

using outcome = ppdev_port::outcome;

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
    const auto node = ppdev_port::open(c.node, c.asked_for);
    if (node.fd < 0) {
      EXPECT_EQ(node.result, c.result) << c.node;
      EXPECT_EQ(node.system_error, c.system_error) << c.node;
      continue;
    }
    const auto opened = ppdev_port::claim(node.fd, 0x378, copy_lock());
    EXPECT_EQ(opened.port, nullptr) << c.node;
    EXPECT_EQ(opened.result, c.result) << c.node;
    EXPECT_EQ(opened.system_error, c.system_error) << c.node;
  }
  unlink(plain_file.c_str());
}

}  // namespace
}  // namespace chaser
