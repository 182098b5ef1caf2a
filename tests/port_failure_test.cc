#include "device/port_failure.h"

#include <gtest/gtest.h>
#include <ieee1284.h>

#include <cerrno>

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
      {failure(E1284_NOMEM), std::string(to_cp437("mémoire insuffisante").view())},
      {failure(E1284_INIT), std::string(to_cp437("échec de l'initialisation du port").view())},
      {failure(E1284_SYS, ENODEV), std::string(to_cp437("périphérique absent (module parport_pc ?)").view())},
      {failure(E1284_SYS, EIO), std::string(to_cp437("erreur système n° 5").view())},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_port_failure(c.failure), c.reason);
  EXPECT_EQ(no_port_at_address(), to_cp437("aucun port à cette adresse").view());
}

}  // namespace
}  // namespace chaser
