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
      {port_step::listing, 0, true, false, "inconnu du noyau (sudo modprobe parport_pc)"},
      {port_step::ppdev_user, 0, true, false, "utilisé par un autre programme ppdev"},
      {port_step::held, 0, true, true, "occupé par un autre programme"},
      {port_step::direct_io, EPERM, false, false, "ppdev non chargé (sudo modprobe ppdev)"},
      {port_step::direct_io, EPERM, true, false, "/dev/parport3 absent (sudo udevadm trigger)"},  // after ENOENT
      {port_step::opening_node, ENOENT, true, false, "/dev/parport3 absent (sudo udevadm trigger)"},
      {port_step::opening_node, EBUSY, true, false, "occupé par un autre programme"},
      {port_step::opening_node, ENXIO, true, false, "erreur système nº 6 (ENXIO)"},
      {port_step::checking_node, 0, true, false, "/dev/parport3 désigne un autre port"},
      {port_step::claiming, EINTR, true, false, "occupé par un autre programme"},  // the limit, or a stop
      {port_step::claiming, EBUSY, true, false, "occupé par un autre programme"},
      {port_step::claiming, ENXIO, true, false, "occupé par un autre programme"},  // refused beside another
      {port_step::claiming, EIO, true, false, "erreur système nº 5 (EIO)"},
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
      {{true, 0, 7, 0600, "root", "lp", true}, "accès refusé (/dev/parport3 root:lp 0600)"},
      {{true, 0, 0, 0600, "root", "root", true}, "accès refusé (/dev/parport3 root:root 0600)"},
      {{true, 0, 0, 0600, "root", "root", false}, "accès refusé (/dev/parport3 root:root 0600)"},
      {{true, 1000, 1000, 0640, "", "", false}, "accès refusé (/dev/parport3 1000:1000 0640)"},
      {{true, 5, 6, 0660, "a-rather-long-owner-name", "games", false}, "accès refusé (/dev/parport3 5:6 0660)"},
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

TEST(describe_port_failure, every_reason_fits_on_its_row_uncut_with_the_longest_node_and_number) {
  // After "Port parallèle 0x378 inaccessible : ", on one row of 80.
  ASSERT_EQ(to_cp437("Port parallèle 0x378 inaccessible\u00a0: ").view().size() + REASON_COLUMNS, 80u);
  const std::string longest_node = ppdev_node(KERNEL_PORT_NUMBERS - 1);
  for (const auto step : {port_step::listing, port_step::ppdev_user, port_step::held, port_step::opening_node,
                          port_step::checking_node, port_step::claiming, port_step::direct_io}) {
    for (int error : {ENOENT, EACCES, EOWNERDEAD, 2147483647}) {
      port_failure failure;
      failure.step = step;
      failure.system_error = error;
      failure.rights = {true, 0, 0, 0600, "root", "root", false};
      failure.device_node = "/dev/parport3";
      std::string with_a_short_node = describe_port_failure(failure);
      if (const auto at = with_a_short_node.find("/dev/parport3"); at != std::string::npos) {
        with_a_short_node.replace(at, 13, longest_node);
      }
      failure.device_node = longest_node;
      const std::string reason = describe_port_failure(failure);
      EXPECT_EQ(reason, with_a_short_node) << static_cast<int>(step) << " " << error;  // nothing cut
      EXPECT_LE(reason.size(), REASON_COLUMNS) << reason;
    }
  }
}

// A scratch copy of the kernel's list, laid out as /proc/sys/dev/parport.
class kernel_list : public ::testing::Test {
 protected:
  kernel_list() {
    std::string name = testing::scratch_template("parports");
    root_ = mkdtemp(name.data());
    bus_ = root_ / "bus";
  }
  ~kernel_list() override { std::filesystem::remove_all(root_); }
  void add_port(const std::string& name, const std::string& base, const char* active) {
    std::filesystem::create_directories(root_ / name / "devices");
    std::ofstream(root_ / name / "base-addr") << base;
    if (active != nullptr) std::ofstream(root_ / name / "devices" / "active") << active;
  }
  // A device registered on port, in the list's devices/ folder as listed
  // (nothing: missing there) and in the bus's folder of the port as on_bus.
  void register_device(const std::string& port, const char* listed, const char* on_bus) {
    if (listed != nullptr) std::filesystem::create_directories(root_ / port / "devices" / listed);
    std::filesystem::create_directories(bus_ / port / on_bus);
  }
  std::filesystem::path root_;
  std::filesystem::path bus_;  // laid out as /sys/bus/parport/devices
};

TEST_F(kernel_list, finds_the_port_at_the_address_whether_someone_holds_it_and_who_is_registered) {
  add_port("parport0", "632\t0\n", "lp\n");              // 0x278, held by the printer driver
  add_port("parport2", "888\t1912\n", "none\n");         // 0x378, and its ECP registers
  add_port("parport4", "956\t0\n", nullptr);             // 0x3BC, its holder unreadable
  add_port("parport5", "1020\t0\n", "none\n");           // 0x3FC, another program's ppdev file between claims
  add_port("parport6", "1000\t0\n", "none\n");           // 0x3E8, lp and a ppdev file, the list naming lp only
  std::filesystem::create_directory(root_ / "default");  // the kernel's settings, no address
  register_device("parport0", "lp", "lp.0");
  register_device("parport5", "ppdev5", "ppdev5.0");
  register_device("parport6", "lp", "lp.1");
  register_device("parport6", nullptr, "ppdev6.0");
  for (const char* file : {"power", "subsystem", "uevent"}) {
    std::filesystem::create_directories(bus_ / "parport2" / file);
  }

  const auto ours = find_kernel_port(0x378, root_, bus_);
  ASSERT_TRUE(ours.has_value());
  EXPECT_EQ(ours->number, 2);
  EXPECT_FALSE(ours->held);
  EXPECT_FALSE(ours->registered);
  const auto other = find_kernel_port(0x278, root_, bus_);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->number, 0);
  EXPECT_TRUE(other->held);
  EXPECT_TRUE(other->registered);
  EXPECT_FALSE(other->ppdev_user);
  const auto unknown_holder = find_kernel_port(0x3BC, root_, bus_);
  ASSERT_TRUE(unknown_holder.has_value());
  EXPECT_TRUE(unknown_holder->held);
  for (const std::uint16_t address : {0x3FC, 0x3E8}) {
    const auto sharer = find_kernel_port(address, root_, bus_);
    ASSERT_TRUE(sharer.has_value());
    EXPECT_FALSE(sharer->held) << address;
    EXPECT_TRUE(sharer->registered) << address;
    EXPECT_TRUE(sharer->ppdev_user) << address;
  }
  EXPECT_FALSE(find_kernel_port(0x278 + 1, root_, bus_).has_value());
  EXPECT_FALSE(find_kernel_port(0x378, root_ / "missing", bus_).has_value());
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

TEST_F(kernel_list, the_watch_reads_the_holder_again_at_each_look_and_follows_the_port_when_it_goes) {
  add_port("parport0", "888\t0\n", "none\n");
  const auto port = find_kernel_port(0x378, root_);
  ASSERT_TRUE(port.has_value());
  kernel_port_watch watch(0x378, port->holder_file, root_);
  EXPECT_EQ(watch.look(), port_listing::free);
  // The kernel writes the file anew: the same open file sees each text.
  for (const auto& [text, listing] : std::vector<std::pair<const char*, port_listing>>{
           {"lp\n", port_listing::held},
           {"none\n", port_listing::free},
           {"ppdev0\n", port_listing::held},
           {"", port_listing::held},  // unreadable, and so looked up again: not written blind
           {"none\n", port_listing::free}}) {
    std::ofstream(port->holder_file, std::ios::trunc) << text;
    EXPECT_EQ(watch.look(), listing) << text;
  }
  // The driver removed: its file says nothing more, and the list has no port.
  std::ofstream(port->holder_file, std::ios::trunc).close();
  std::filesystem::remove_all(root_ / "parport0");
  EXPECT_EQ(watch.look(), port_listing::unlisted);
  EXPECT_EQ(watch.look(), port_listing::unlisted);
  // Loaded again, under another number: the new port's file is watched.
  add_port("parport1", "888\t0\n", "lp\n");
  EXPECT_EQ(watch.look(), port_listing::held);
  std::ofstream(root_ / "parport1" / "devices" / "active", std::ios::trunc) << "none\n";
  EXPECT_EQ(watch.look(), port_listing::free);
  // Listed, but its holder cannot be opened: held.
  kernel_port_watch unreadable(0x378, (root_ / "missing").string(), root_);
  std::filesystem::remove(root_ / "parport1" / "devices" / "active");
  EXPECT_EQ(unreadable.look(), port_listing::held);
}

}  // namespace
}  // namespace chaser
