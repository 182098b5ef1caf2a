// The nodes and ports of a guest: a node leading elsewhere or to root alone is told, 0x378 of two ports is driven.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "guest_checks.h"
#include "guest_runs.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;

// With ports at 0x278 (parport0) and 0x378 (parport1), /dev/parport1 made
// a node of parport0's minor or a link to /dev/parport0: nothing is
// written to either port, for a user in lp and for root.
void a_node_that_leads_to_the_other_port(const std::string& node_case) {
  as_a_user_in_lp_and_as_root({.node_case = node_case, .ports = {OTHER_PORT, OUR_PORT}},
                              [](qemu_guest& user, qemu_guest& root) {
                                for (auto* guest : {&user, &root}) {
                                  SCOPED_TRACE(guest == &user ? "a user in lp" : "root");
                                  says_why_and_writes_nothing(*guest, "/dev/parport1 désigne un autre port");
                                  std::printf("%zu writes to 0x278-0x27a\n", writes_to(*guest, OTHER_PORT).size());
                                }
                              });
}

TEST_F(guest, a_node_of_the_other_ports_minor) { a_node_that_leads_to_the_other_port("other-minor"); }

TEST_F(guest, a_link_to_the_other_ports_node) { a_node_that_leads_to_the_other_port("link-to-other"); }

TEST_F(guest, a_link_to_the_ports_own_node) {
  // /dev/parport1 is a link to the node of the port at 0x378, moved away:
  // the link leads to the port, which is driven.
  auto guest = started_guest({.user = "lpuser", .node_case = "link-to-ours", .ports = {OTHER_PORT, OUR_PORT}});
  ASSERT_TRUE(guest);
  drives_the_port(*guest);
  EXPECT_TRUE(writes_to(*guest, OTHER_PORT).empty());
}

TEST_F(guest, a_node_of_root_alone_for_a_user_in_lp) {
  // The user is in lp, but the node is root's alone: what the node allows
  // is said, not the group.
  auto guest = started_guest({.user = "lpuser", .node_case = "root-0600"});
  ASSERT_TRUE(guest);
  says_why_and_writes_nothing(*guest, "accès refusé (/dev/parport0 root:root 0600)");
}

// Two ports, given to parport_pc in the order of ports: the program drives
// the one at 0x378 whether the other is free or held by another program,
// never writes a register of the other, and lights as early when it is
// held as when it is free.
void drives_our_port_of_two(const std::vector<std::uint16_t>& ports) {
  const std::string other_node = ports[0] == OTHER_PORT ? "parport0" : "parport1";
  side_by_side({.ports = ports}, {.held_node = other_node, .ports = ports}, [](qemu_guest& free, qemu_guest& held) {
    for (auto* guest : {&free, &held}) {
      SCOPED_TRACE(guest == &free ? "the other port free" : "the other port held");
      drives_the_port(*guest);
      EXPECT_TRUE(writes_to(*guest, OTHER_PORT).empty());
    }
    ASSERT_GT(first_light(free), 0);
    ASSERT_GT(first_light(held), 0);
    // Both guests start together, and are as slow as the machine makes
    // them: the held one lights in proportion as early.
    EXPECT_LE(first_light(held), 2 * first_light(free) + 0.5);
  });
}

TEST_F(guest, two_ports_0x278_first) { drives_our_port_of_two({OTHER_PORT, OUR_PORT}); }

TEST_F(guest, two_ports_0x378_first) { drives_our_port_of_two({OUR_PORT, OTHER_PORT}); }

}  // namespace
}  // namespace chaser::testing
