// The kernel's list of ports read from scratch copies laid out as the
// kernel's: which port is at an address, who is registered on it, ppdev's
// major, and the watch of one port before each write.
#include "device/port/kernel_port_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "scratch_path.h"

namespace chaser {
namespace {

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

TEST_F(kernel_list, finds_the_port_at_the_address_whatever_its_number_and_who_is_registered) {
  // Each port: its folder, base-addr, and the devices registered on it as
  // the list's devices/ folder names them (nothing: missing there) and as
  // the bus's folder does.
  const struct {
    const char* name;
    const char* base;
    std::uint16_t address;
    const char* listed;
    const char* on_bus;
    port_obstacle registered;
  } ports[] = {
      {"parport0", "632\t0\n", 0x278, "lp", "lp.0", port_obstacle::printer_driver},
      {"parport2", "888\t1912\n", 0x378, nullptr, nullptr, port_obstacle::none},  // and its ECP registers
      {"parport5", "1020\t0\n", 0x3FC, "ppdev5", "ppdev5.0", port_obstacle::ppdev_program},
      // lp, then a ppdev file the list does not name: the other program counts.
      {"parport6", "1000\t0\n", 0x3E8, "lp", "ppdev6.1", port_obstacle::ppdev_program},
      {"parport7", "956\t0\n", 0x3BC, "pps_parport", "pps_parport.0", port_obstacle::other_device},
      {"parport15", "760\t0\n", 0x2F8, nullptr, nullptr, port_obstacle::none},
      {"parport23", "1016\t0\n", 0x3F8, nullptr, nullptr, port_obstacle::none},
  };
  for (const auto& p : ports) {
    add_port(p.name, p.base, "none\n");
    std::filesystem::create_directories(bus_ / p.name);
    if (p.listed != nullptr) std::filesystem::create_directories(root_ / p.name / "devices" / p.listed);
    if (p.on_bus != nullptr) std::filesystem::create_directories(bus_ / p.name / p.on_bus);
    for (const char* file : {"power", "subsystem", "uevent"}) std::filesystem::create_directories(bus_ / p.name / file);
  }
  std::filesystem::create_directory(root_ / "default");  // the kernel's settings, no address
  for (const auto& p : ports) {
    const auto found = find_kernel_port(p.address, root_, bus_);
    ASSERT_TRUE(found.has_value()) << p.name;
    EXPECT_EQ("parport" + std::to_string(found->number), p.name);
    EXPECT_EQ(found->registered, p.registered) << p.name;
  }
  EXPECT_FALSE(find_kernel_port(0x278 + 1, root_, bus_).has_value());
  EXPECT_FALSE(find_kernel_port(0x378, root_ / "missing", bus_).has_value());
  EXPECT_EQ(ppdev_node(2), "/dev/parport2");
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

// The descriptors the process has open.
int open_descriptors() {
  return static_cast<int>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

TEST_F(kernel_list, the_watch_sees_each_registration_and_follows_the_port_when_it_goes_leaving_nothing_open) {
  add_port("parport0", "888\t0\n", "none\n");
  std::filesystem::create_directories(bus_ / "parport0" / "power");
  const int before = open_descriptors();
  {
    const auto port = find_kernel_port(0x378, root_, bus_);
    ASSERT_TRUE(port.has_value());
    kernel_port_watch watch(0x378, *port, root_, bus_);
    EXPECT_EQ(watch.look(), port_obstacle::none);
    // The kernel's folders read anew: the same open folders see each device.
    const struct {
      const char* bus_device;
      port_obstacle seen;
    } registrations[] = {
        {"lp.0", port_obstacle::printer_driver},
        {nullptr, port_obstacle::none},
        {"ppdev0.0", port_obstacle::ppdev_program},
        {nullptr, port_obstacle::none},
    };
    for (const auto& r : registrations) {
      std::filesystem::remove_all(bus_ / "parport0" / "lp.0");
      std::filesystem::remove_all(bus_ / "parport0" / "ppdev0.0");
      if (r.bus_device != nullptr) std::filesystem::create_directories(bus_ / "parport0" / r.bus_device);
      EXPECT_EQ(watch.look(), r.seen) << (r.bus_device ? r.bus_device : "nobody");
    }
    std::filesystem::create_directories(root_ / "parport0" / "devices" / "lp");  // named by the list alone
    EXPECT_EQ(watch.look(), port_obstacle::printer_driver);
    std::filesystem::remove_all(root_ / "parport0" / "devices" / "lp");
    for (int reload = 1; reload <= 3; ++reload) {
      // The driver removed: its holder's file answers nothing more, and the
      // list has no port.
      const std::string name = "parport" + std::to_string(reload - 1);
      std::ofstream(root_ / name / "devices" / "active", std::ios::trunc).close();
      std::filesystem::remove_all(root_ / name);
      std::filesystem::remove_all(bus_ / name);
      EXPECT_EQ(watch.look(), port_obstacle::unlisted);
      EXPECT_EQ(watch.look(), port_obstacle::unlisted);
      // Loaded again, under another number: the new port's files are watched.
      const std::string again = "parport" + std::to_string(reload);
      add_port(again, "888\t0\n", "none\n");
      std::filesystem::create_directories(bus_ / again / "lp.0");
      EXPECT_EQ(watch.look(), port_obstacle::printer_driver) << reload;
      std::filesystem::remove_all(bus_ / again / "lp.0");
      EXPECT_EQ(watch.look(), port_obstacle::none) << reload;
      EXPECT_EQ(open_descriptors(), before + 3) << reload;  // the holder's file and the two folders
    }
    // Listed, but its holder cannot be read: not written blind.
    std::filesystem::remove(root_ / "parport3" / "devices" / "active");
    kernel_port unreadable{3, (root_ / "parport3").string(), port_obstacle::none};
    kernel_port_watch blind(0x378, unreadable, root_, bus_);
    EXPECT_NE(blind.look(), port_obstacle::none);
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace chaser
