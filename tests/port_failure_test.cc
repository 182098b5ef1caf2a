#include "device/port/port_failure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "device/cp437.h"
#include "device/port/kernel_port_list.h"
#include "scratch_path.h"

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
      {port_step::listing, 0, true, false, "port inconnu du noyau\u00a0: modprobe parport_pc"},
      {port_step::held, 0, true, true, "port occupé par un autre programme"},
      {port_step::direct_io, EPERM, false, false, "module ppdev non chargé\u00a0: modprobe ppdev"},
      {port_step::direct_io, EPERM, true, false, "/dev/parport3 absent\u00a0: udevadm trigger"},  // after ENOENT
      {port_step::opening_node, ENOENT, true, false, "/dev/parport3 absent\u00a0: udevadm trigger"},
      {port_step::opening_node, EBUSY, true, false, "port occupé par un autre programme"},
      {port_step::opening_node, ENXIO, true, false, "erreur système n°\u00a06 (ENXIO)"},
      {port_step::checking_node, 0, true, false, "/dev/parport3 ne mène pas au port 0x378"},
      {port_step::claiming, EINTR, true, false, "port occupé par un autre programme"},  // the limit, or a stop
      {port_step::claiming, EBUSY, true, false, "port occupé par un autre programme"},
      {port_step::claiming, ENXIO, true, false, "port occupé par un autre programme"},  // held alone
      {port_step::claiming, EIO, true, false, "erreur système n°\u00a05 (EIO)"},
  };
  for (const auto& c : cases) {
    port_failure failure;
    failure.step = c.step;
    failure.system_error = c.system_error;
    failure.ppdev_loaded = c.ppdev_loaded;
    failure.held = c.held;
    failure.device_node = "/dev/parport3";
    EXPECT_EQ(describe_port_failure(failure), cp437(c.reason)) << c.reason;
  }
}

// A refused node: what its owner, group and mode are, and whether the
// process is in its group.
struct refusal_case {
  node_rights rights;
  const char* reason;
};

TEST(describe_port_failure, says_what_a_refused_node_allows) {
  const refusal_case cases[] = {
      // udev's node, and a user not in lp: joining lp is the cure.
      {{true, 0, 7, 0660, "root", "lp", false}, "accès refusé à /dev/parport3 (groupe lp)"},
      // In lp already, or another group: the node itself is to be mended.
      {{true, 0, 7, 0600, "root", "lp", true}, "accès refusé\u00a0: /dev/parport3 root:lp 0600"},
      {{true, 0, 0, 0600, "root", "root", true}, "accès refusé\u00a0: /dev/parport3 root:root 0600"},
      {{true, 0, 0, 0600, "root", "root", false}, "accès refusé\u00a0: /dev/parport3 root:root 0600"},
      {{true, 1000, 1000, 0640, "", "", false}, "accès refusé\u00a0: /dev/parport3 1000:1000 0640"},
      {{true, 5, 6, 0660, "a-rather-long-owner-name", "games", false}, "accès refusé\u00a0: /dev/parport3 5:6 0660"},
      {{}, "accès refusé à /dev/parport3"},  // the node cannot even be looked at
  };
  for (const auto& c : cases) {
    for (int error : {EACCES, EPERM}) {
      port_failure failure;
      failure.step = port_step::opening_node;
      failure.system_error = error;
      failure.device_node = "/dev/parport3";
      failure.rights = c.rights;
      EXPECT_EQ(describe_port_failure(failure), cp437(c.reason)) << c.reason;
    }
  }
}

TEST(describe_port_failure, every_reason_fits_on_its_row_with_the_longest_node_and_number) {
  // After "Port parallèle 0x378 inaccessible : ", on one row of 80.
  ASSERT_EQ(to_cp437("Port parallèle 0x378 inaccessible\u00a0: ").view().size() + REASON_COLUMNS, 80u);
  port_failure failure;
  failure.device_node = ppdev_node(KERNEL_PORT_NUMBERS - 1);
  for (const auto step : {port_step::listing, port_step::held, port_step::opening_node, port_step::checking_node,
                          port_step::claiming, port_step::direct_io}) {
    for (int error : {ENOENT, EACCES, EOWNERDEAD, 2147483647}) {
      failure.step = step;
      failure.system_error = error;
      failure.rights = {true, 4294967294u, 4294967294u, 07777, "a-rather-long-owner-name", "group", false};
      EXPECT_LE(describe_port_failure(failure).size(), REASON_COLUMNS) << static_cast<int>(step) << " " << error;
    }
  }
}

// A scratch copy of the kernel's list, laid out as /proc/sys/dev/parport.
class kernel_list : public ::testing::Test {
 protected:
  kernel_list() {
    std::string name = testing::scratch_template("parports");
    root_ = mkdtemp(name.data());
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
  add_port("parport0", "632\t0\n", "lp0\n");             // 0x278, held by the printer driver
  add_port("parport2", "888\t1912\n", "none\n");         // 0x378, and its ECP registers
  add_port("parport4", "956\t0\n", nullptr);             // 0x3BC, its holder unreadable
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

TEST_F(kernel_list, gives_ppdevs_major_only_among_the_character_devices) {
  const auto devices = root_ / "devices";
  const struct {
    const char* text;
    std::optional<int> major;
  } cases[] = {
      {"Character devices:\n  1 mem\n 99 ppdev\n\nBlock devices:\n  8 sd\n", 99},
      {"Character devices:\n  1 mem\n245 ppdev\n", 245},
      {"Character devices:\n  1 mem\n  6 lp\n\nBlock devices:\n  8 sd\n", std::nullopt},
      {"Character devices:\n  1 mem\n 99 ppdev2\n", std::nullopt},
      {"Character devices:\n  1 mem\n\nBlock devices:\n 99 ppdev\n", std::nullopt},
  };
  for (const auto& c : cases) {
    std::ofstream(devices, std::ios::trunc) << c.text;
    EXPECT_EQ(ppdev_major(devices), c.major) << c.text;
  }
  EXPECT_EQ(ppdev_major(root_ / "missing"), std::nullopt);
}

TEST_F(kernel_list, the_holder_is_read_again_at_each_look) {
  add_port("parport0", "888\t0\n", "none\n");
  const auto port = find_kernel_port(0x378, root_);
  ASSERT_TRUE(port.has_value());
  const kernel_holder holder(port->holder_file);
  EXPECT_FALSE(holder.held());
  // The kernel writes the file anew: the same open file sees each text.
  for (const auto& [text, held] : std::vector<std::pair<const char*, bool>>{
           {"lp0\n", true}, {"none\n", false}, {"ppdev0\n", true}, {"", true}, {"none\n", false}}) {
    std::ofstream(port->holder_file, std::ios::trunc) << text;
    EXPECT_EQ(holder.held(), held) << text;
  }
  EXPECT_TRUE(kernel_holder((root_ / "missing").string()).held());  // not written blind
}

}  // namespace
}  // namespace chaser
