#include "device/port/port_failure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "device/terminal/cp437.h"
#include "device/port/kernel_port_list.h"

namespace chaser {
namespace {

// The code-page-437 bytes of a UTF-8 text.
std::string cp437(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const utf8_character character = next_utf8(text, i);
    out += static_cast<char>(cp437_from_unicode(character.c));
    i += character.length;
  }
  return out;
}

// What the kernel's list said and which call answered with which errno,
// and the reason row 12 gives for it.
struct reason_case {
  port_step step;
  int system_error;
  bool ppdev_loaded;
  bool held;
  const char* reason;
};

TEST(describe_port_failure, gives_the_reason_from_the_kernels_list_and_errno) {
  const reason_case cases[] = {
      {port_step::listing, 0, true, false, "aucun port à cette adresse"},
      {port_step::listing, 0, false, false, "aucun port à cette adresse"},
      {port_step::direct_io, EPERM, false, false, "module ppdev absent"},
      {port_step::direct_io, 0, false, true, "port occupé par un autre programme"},  // ioperm not tried
      {port_step::opening_node, ENOENT, true, false, "/dev/parport3 absent (udev ?)"},
      {port_step::direct_io, EPERM, true, false, "/dev/parport3 absent (udev ?)"},  // after ENOENT
      {port_step::direct_io, 0, true, true, "port occupé par un autre programme"},
      {port_step::opening_node, EACCES, true, false, "accès refusé à /dev/parport3 (groupe lp)"},
      {port_step::opening_node, EPERM, true, true, "accès refusé à /dev/parport3 (groupe lp)"},
      {port_step::opening_node, EBUSY, true, false, "port occupé par un autre programme"},
      {port_step::opening_node, ENXIO, true, false, "erreur système n° 6"},
      {port_step::claiming, EINTR, true, true, "port occupé par un autre programme"},  // the limit
      {port_step::claiming, EBUSY, true, true, "port occupé par un autre programme"},
      {port_step::claiming, ENXIO, true, true, "port occupé par un autre programme"},  // held alone
      {port_step::claiming, EIO, true, false, "erreur système n° 5"},
  };
  for (const auto& c : cases) {
    port_failure failure;
    failure.step = c.step;
    failure.system_error = c.system_error;
    failure.ppdev_loaded = c.ppdev_loaded;
    failure.held = c.held;
    failure.device_node = "/dev/parport3";
    const std::string reason = describe_port_failure(failure);
    EXPECT_EQ(reason, cp437(c.reason)) << c.reason;
    // After "Port parallèle 0x378 inaccessible : ", on one row of 80.
    EXPECT_LE(36 + reason.size(), 80u) << c.reason;
  }
}

TEST(describe_port_failure, every_reason_fits_on_its_row_with_the_longest_node_and_number) {
  port_failure failure;
  failure.step = port_step::opening_node;
  failure.system_error = EACCES;
  failure.device_node = ppdev_node(KERNEL_PORT_NUMBERS - 1);
  EXPECT_LE(36 + describe_port_failure(failure).size(), 80u);
  failure.system_error = 2147483647;
  EXPECT_LE(36 + describe_port_failure(failure).size(), 80u);
}

// A scratch copy of the kernel's list, laid out as /proc/sys/dev/parport.
class kernel_list : public ::testing::Test {
 protected:
  kernel_list() {
    char name[] = "/tmp/parportsXXXXXX";
    root_ = mkdtemp(name);
  }
  ~kernel_list() override { std::filesystem::remove_all(root_); }
  void add_port(const std::string& name, const std::string& base, const char* active) {
    std::filesystem::create_directories(root_ / name / "devices");
    std::ofstream(root_ / name / "base-addr") << base;
    if (active != nullptr) std::ofstream(root_ / name / "devices" / "active") << active;
  }
  std::filesystem::path root_;
};

TEST_F(kernel_list, finds_the_port_at_the_address_and_whether_someone_holds_it) {
  add_port("parport0", "632\t0\n", "lp0\n");       // 0x278, held by the printer driver
  add_port("parport2", "888\t1912\n", "none\n");  // 0x378, and its ECP registers
  add_port("parport4", "956\t0\n", nullptr);       // 0x3BC, its holder unreadable
  std::filesystem::create_directory(root_ / "default");  // the kernel's settings, no address

  const auto ours = find_kernel_port(0x378, root_);
  ASSERT_TRUE(ours.has_value());
  EXPECT_EQ(ours->number, 2);
  EXPECT_FALSE(ours->held);
  const auto other = find_kernel_port(0x278, root_);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->number, 0);
  EXPECT_TRUE(other->held);
  const auto unknown_holder = find_kernel_port(0x3BC, root_);
  ASSERT_TRUE(unknown_holder.has_value());
  EXPECT_TRUE(unknown_holder->held);
  EXPECT_FALSE(find_kernel_port(0x278 + 1, root_).has_value());
  EXPECT_FALSE(find_kernel_port(0x378, root_ / "missing").has_value());
  EXPECT_EQ(ppdev_node(ours->number), "/dev/parport2");
}

TEST_F(kernel_list, ppdev_counts_as_loaded_only_among_the_character_devices) {
  const auto devices = root_ / "devices";
  const struct {
    const char* text;
    bool loaded;
  } cases[] = {
      {"Character devices:\n  1 mem\n 99 ppdev\n\nBlock devices:\n  8 sd\n", true},
      {"Character devices:\n  1 mem\n  6 lp\n\nBlock devices:\n  8 sd\n", false},
      {"Character devices:\n  1 mem\n 99 ppdev2\n", false},
      {"Character devices:\n  1 mem\n\nBlock devices:\n 99 ppdev\n", false},
  };
  for (const auto& c : cases) {
    std::ofstream(devices, std::ios::trunc) << c.text;
    EXPECT_EQ(ppdev_loaded(devices), c.loaded) << c.text;
  }
  EXPECT_FALSE(ppdev_loaded(root_ / "missing"));
}

}  // namespace
}  // namespace chaser
