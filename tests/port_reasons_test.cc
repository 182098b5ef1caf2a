// Row 12's reasons from the facts the port reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>
#include <utility>

#include "chaser/messages.h"
#include "device/cp437.h"
#include "device/port/kernel_port_watch.h"

namespace chaser {
namespace {

// The code-page-437 bytes of a UTF-8 text.
std::string cp437(std::string_view text) {
  std::string out;
  // The loop header has no step because a character's length varies: é is two bytes of UTF-8 and
  // one of code page 437. The result thus has one byte for each character, as
  // describe_port_failure's text has.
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
  // The same errno can mean different things at different steps: ENXIO is a plain system error
  // when opening the node, but an occupied port when claiming it.
  port_step step;
  int system_error;
  // Decides between two reasons for EPERM at direct_io: without ppdev the cure is to load it, with
  // ppdev it is the node that is missing.
  bool ppdev_loaded;
  port_obstacle registered;
  // Written in UTF-8 and passed through cp437() before the comparison; the failure message prints
  // it unconverted, so it stays readable.
  const char* reason;
};

TEST(describe_port_failure, gives_the_reason_from_the_kernels_list_and_errno) {
  constexpr auto none = port_obstacle::none;
  const reason_case cases[] = {
      {port_step::listing, 0, true, none, "inconnu du noyau (sudo modprobe parport_pc)"},
      {port_step::registered, 0, true, port_obstacle::ppdev_program, "utilisé par un autre programme via ppdev"},
      {port_step::registered, 0, true, port_obstacle::printer_driver, "pilote d'imprimante chargé (sudo rmmod lp)"},
      {port_step::registered, 0, false, port_obstacle::printer_driver, "pilote d'imprimante chargé (sudo rmmod lp)"},
      {port_step::registered, 0, true, port_obstacle::other_device, "occupé par un autre programme"},
      {port_step::direct_io, EPERM, false, none, "ppdev non chargé (sudo modprobe ppdev)"},
      {port_step::direct_io, EPERM, true, none, "/dev/parport3 absent (sudo udevadm trigger)"},  // after ENOENT
      {port_step::opening_node, ENOENT, true, none, "/dev/parport3 absent (sudo udevadm trigger)"},
      {port_step::opening_node, EBUSY, true, none, "occupé par un autre programme"},
      {port_step::opening_node, ENXIO, true, none, "erreur système nº\u00A06 (ENXIO)"},
      {port_step::checking_node, 0, true, none, "/dev/parport3 désigne un autre port"},
      {port_step::claiming, EBUSY, true, none, "occupé par un autre programme"},
      {port_step::claiming, ENXIO, true, none, "occupé par un autre programme"},  // refused beside another
      {port_step::claiming, EIO, true, none, "erreur système nº\u00A05 (EIO)"},
      {port_step::another_copy, EADDRINUSE, true, none, "utilisé par une autre instance de chaser"},
      {port_step::another_copy, EMFILE, true, none, "erreur système nº\u00A024 (EMFILE)"},
      {port_step::watching_node, ENOSPC, true, none, "erreur système nº\u00A028 (ENOSPC)"},
  };
  for (const auto& c : cases) {
    port_failure failure;
    failure.step = c.step;
    failure.system_error = c.system_error;
    failure.ppdev_loaded = c.ppdev_loaded;
    failure.registered = c.registered;
    // Number 3 shows that the reason takes the node from this field and not from a fixed name.
    failure.device_node = "/dev/parport3";
    EXPECT_EQ(describe_port_failure(failure), cp437(c.reason)) << c.reason;
  }
}

// A copy that will not look again says its cause in short and what to do.
TEST(describe_port_failure, a_final_failure_says_to_start_the_program_again) {
  constexpr auto none = port_obstacle::none;
  // The advice is the same in all rows but one: with ppdev_ready there is nothing left to correct,
  // so the reason just says to start chaser again.
  const reason_case cases[] = {
      {port_step::listing, 0, true, none, "port inconnu (corriger, puis relancer)"},
      {port_step::registered, 0, true, port_obstacle::ppdev_program, "utilisé via ppdev (corriger, puis relancer)"},
      {port_step::registered, 0, true, port_obstacle::printer_driver, "pilote lp chargé (corriger, puis relancer)"},
      {port_step::registered, 0, true, port_obstacle::other_device, "port occupé (corriger, puis relancer)"},
      {port_step::registered, 0, true, port_obstacle::ppdev_ready, "ppdev chargé entre-temps (relancer chaser)"},
      {port_step::another_copy, EADDRINUSE, true, none, "chaser déjà lancé (corriger, puis relancer)"},
      {port_step::direct_io, EPERM, false, none, "ppdev non chargé (corriger, puis relancer)"},
      {port_step::opening_node, ENOENT, true, none, "fichier absent (corriger, puis relancer)"},
      {port_step::opening_node, EACCES, true, none, "accès refusé (corriger, puis relancer)"},
      {port_step::checking_node, 0, true, none, "fichier erroné (corriger, puis relancer)"},
      {port_step::claiming, ENXIO, true, none, "port occupé (corriger, puis relancer)"},
      {port_step::claiming, EIO, true, none, "erreur nº\u00a05 (corriger, puis relancer)"},
  };
  for (const auto& c : cases) {
    port_failure failure;
    failure.step = c.step;
    failure.system_error = c.system_error;
    failure.ppdev_loaded = c.ppdev_loaded;
    failure.registered = c.registered;
    failure.device_node = "/dev/parport3";
    // This flag alone changes the wording for the same facts: EIO at the claim loses its name and
    // becomes a bare number, and a missing node is no longer given by its path.
    failure.final = true;
    EXPECT_EQ(describe_port_failure(failure), cp437(c.reason)) << c.reason;
  }
}

TEST(obstacle_reason, says_during_the_run_what_the_start_says_within_the_row) {
  // For these four, both functions must give the same bytes, so a change to one wording has to be
  // made for both.
  for (const auto obstacle :
       {port_obstacle::printer_driver, port_obstacle::ppdev_program, port_obstacle::other_device,
        port_obstacle::another_copy}) {
    port_failure failure;
    failure.step = port_step::registered;
    failure.registered = obstacle;
    const std::string reason = obstacle_reason(obstacle);
    EXPECT_EQ(reason, describe_port_failure(failure));
    EXPECT_LE(reason.size(), REASON_COLUMNS) << reason;  // never cut
  }
  // An unlisted port is found at the listing step, not as something registered on the port, so it
  // is compared apart from the four above.
  port_failure unlisted;
  unlisted.step = port_step::listing;
  EXPECT_EQ(obstacle_reason(port_obstacle::unlisted), describe_port_failure(unlisted));
  // These two give no reason at all, so the text is empty rather than a general message.
  EXPECT_EQ(obstacle_reason(port_obstacle::none), "");
  EXPECT_EQ(obstacle_reason(port_obstacle::ppdev_ready), "");
  // The one obstacle here whose text depends on an errno, given as the second argument.
  EXPECT_EQ(obstacle_reason(port_obstacle::write_failed, EIO), cp437("erreur système nº\u00A05 (EIO)"));
}

// A refused node: what its owner, group and mode are, and whether the
// process is in its group.
struct refusal_case {
  // In order: whether the node could be looked at, its owner and group numbers, its mode in octal,
  // their names, and whether the process is in the group.
  node_rights rights;
  const char* reason;
};

TEST(describe_port_failure, says_what_a_refused_node_allows) {
  // The group is advised where mode 0660 lets lp in and the process is not in it; 0600 gives the
  // group nothing, so the node's rights are shown instead. Numbers stand in for empty names and
  // for names that do not fit: the long owner's would make 64 columns where 44 are left.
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
    // Both errnos must give the same text, so the wording depends on the node's rights and not on
    // which of the two came back.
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
  const std::string longest_node = ppdev_node(15);  // ppdev's last node
  // Each of the 8 steps meets each of the 9 sets below, 72 reasons in all, including pairs that
  // make little sense together: only the length and the uncut text count here.
  for (const auto step : {port_step::listing, port_step::registered, port_step::opening_node, port_step::checking_node,
                          port_step::claiming, port_step::direct_io, port_step::another_copy,
                          port_step::watching_node}) {
    // The errors include a long errno name and the largest int, whose ten digits make the longest
    // number that the field can hold.
    for (const auto& [error, registered, final] :
         {std::tuple{ENOENT, port_obstacle::printer_driver, false}, std::tuple{EACCES, port_obstacle::ppdev_program, false},
          std::tuple{EOWNERDEAD, port_obstacle::other_device, false},
          std::tuple{2147483647, port_obstacle::printer_driver, false},
          std::tuple{EADDRINUSE, port_obstacle::another_copy, false},
          std::tuple{EADDRINUSE, port_obstacle::another_copy, true},
          std::tuple{EACCES, port_obstacle::ppdev_program, true}, std::tuple{ENOENT, port_obstacle::ppdev_ready, true},
          std::tuple{2147483647, port_obstacle::other_device, true}}) {
      port_failure failure;
      failure.final = final;
      failure.step = step;
      failure.system_error = error;
      failure.registered = registered;  // for port_step::registered
      // With the longest node these rights fill the row exactly: "accès refusé (/dev/parport15
      // root:root 0600)" is 44 columns, and the fixed words before it are 36.
      failure.rights = {true, 0, 0, 0600, "root", "root", false};
      failure.device_node = "/dev/parport3";
      std::string with_a_short_node = describe_port_failure(failure);
      if (const auto at = with_a_short_node.find("/dev/parport3"); at != std::string::npos) {
        // The 13 is the length of "/dev/parport3". Putting the longer node in its place gives the
        // text that an uncut reason must equal; reasons that name no node are compared as they
        // are.
        with_a_short_node.replace(at, 13, longest_node);
      }
      failure.device_node = longest_node;
      const std::string reason = describe_port_failure(failure);
      EXPECT_EQ(reason, with_a_short_node) << static_cast<int>(step) << " " << error;  // nothing cut
      EXPECT_LE(reason.size(), REASON_COLUMNS) << reason;
    }
  }
}

}  // namespace
}  // namespace chaser
