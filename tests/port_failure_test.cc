#include "device/port_failure.h"

#include <gtest/gtest.h>
#include <ieee1284.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "device/cp437.h"

namespace chaser {
namespace {

port_failure failure(int code, int system_error = 0) {
  port_failure f;
  f.code = code;
  f.system_error = system_error;
  f.device_node = "/dev/parport0";
  return f;
}

TEST(describe_port_failure, names_the_cause_and_what_to_look_at) {
  port_failure no_node = failure(E1284_INIT);
  no_node.node_exists = false;
  no_node.node_accessible = false;
  port_failure no_node_denied = failure(E1284_SYS, EACCES);  // /dev/port refused after it
  no_node_denied.node_exists = false;
  port_failure locked_node = failure(E1284_INIT);
  locked_node.node_accessible = false;
  port_failure waited = failure(E1284_SYS, EINTR);
  waited.timed_out = true;
  port_failure not_listed = failure(E1284_OK);
  not_listed.listed = false;
  port_failure left_out_while_held = not_listed;  // the search waited, the kernel has the port
  left_out_while_held.timed_out = true;
  left_out_while_held.kernel_lists_port = true;
  port_failure search_waited_for_nothing = not_listed;
  search_waited_for_nothing.timed_out = true;
  port_failure kernel_port_but_quick_search = not_listed;
  kernel_port_but_quick_search.kernel_lists_port = true;
  port_failure search_never_returned = search_waited_for_nothing;
  search_never_returned.abandoned = true;

  struct reason_case {
    port_failure failure;
    std::string reason;
  };
  const reason_case cases[] = {
      {no_node, std::string(to_cp437("module ppdev absent").view())},
      {no_node_denied, std::string(to_cp437("module ppdev absent").view())},
      {locked_node, std::string(to_cp437("accès refusé à /dev/parport0 (groupe lp)").view())},
      {failure(E1284_SYS, EACCES), std::string(to_cp437("accès refusé à /dev/parport0 (groupe lp)").view())},
      {failure(E1284_SYS, EPERM), std::string(to_cp437("accès refusé à /dev/parport0 (groupe lp)").view())},
      {waited, std::string(to_cp437("port occupé par un autre programme").view())},
      {failure(E1284_SYS, EBUSY), std::string(to_cp437("port occupé par un autre programme").view())},
      {not_listed, std::string(to_cp437("aucun port à cette adresse").view())},
      {left_out_while_held, std::string(to_cp437("port occupé par un autre programme").view())},
      {search_waited_for_nothing, std::string(to_cp437("aucun port à cette adresse").view())},
      {kernel_port_but_quick_search, std::string(to_cp437("aucun port à cette adresse").view())},
      {search_never_returned, std::string(to_cp437("port occupé par un autre programme").view())},
      {failure(E1284_NOMEM), std::string(to_cp437("mémoire insuffisante").view())},
      {failure(E1284_INIT), std::string(to_cp437("échec de l'initialisation du port").view())},
      {failure(E1284_SYS, ENODEV), std::string(to_cp437("périphérique absent (module parport_pc ?)").view())},
      {failure(E1284_SYS, EIO), std::string(to_cp437("erreur système n° 5").view())},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_port_failure(c.failure), c.reason);
  EXPECT_EQ(no_port_at_address(), to_cp437("aucun port à cette adresse").view());
}

TEST(kernel_lists_port_at, reads_each_ports_base_address_as_the_kernel_writes_it) {
  char name[] = "/tmp/parportsXXXXXX";
  const std::filesystem::path ports = mkdtemp(name);
  std::filesystem::create_directory(ports / "parport0");
  std::ofstream(ports / "parport0" / "base-addr") << "632\t0\n";  // 0x278
  std::filesystem::create_directory(ports / "parport1");
  std::ofstream(ports / "parport1" / "base-addr") << "888\t1912\n";  // 0x378, and its ECP registers
  std::filesystem::create_directory(ports / "default");              // the kernel's settings, no address

  EXPECT_TRUE(kernel_lists_port_at(0x378, ports));
  EXPECT_TRUE(kernel_lists_port_at(0x278, ports));
  EXPECT_FALSE(kernel_lists_port_at(0x3BC, ports));
  EXPECT_FALSE(kernel_lists_port_at(0x378, ports / "missing"));
  std::filesystem::remove_all(ports);
}

}  // namespace
}  // namespace chaser
