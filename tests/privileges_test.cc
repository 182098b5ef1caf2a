/*
 * Checks that start_as_user opens the port while the copy still has its special rights, and then
 * drops them for good. A fake identity and the opening callback write to one journal, so the order
 * of entries proves which came first. Afterwards the six IDs are read back from the fake and must
 * all be the real user's and group's. The last test uses a fake that keeps its saved user ID,
 * which must be reported.
 */
#include "device/port/privileges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/parallel_port.h"

namespace chaser {
namespace {

constexpr uid_t USER = 1000;
constexpr gid_t GROUP = 1000;
constexpr gid_t LP = 7;

// The process's IDs as the kernel keeps them, with a journal of what is
// done to them. An unkept become() changes nothing, as a refused setresuid.
class fake_identity final : public process_identity {
 public:
  fake_identity(process_ids ids, std::vector<std::string>& journal, bool keeps_saved_uid = false)
      : ids_(ids), journal_(journal), keeps_saved_uid_(keeps_saved_uid) {}
  process_ids ids() const override { return ids_; }
  // Returns true even when the saved ID is kept, so a caller can learn of it only by reading ids()
  // again.
  bool become(uid_t uid, gid_t gid) override {
    journal_.push_back("become " + std::to_string(uid) + " " + std::to_string(gid));
    const uid_t saved = ids_.saved_uid;
    ids_ = {uid, uid, uid, gid, gid, gid};
    if (keeps_saved_uid_) ids_.saved_uid = saved;  // a kernel that did not do all it said
    return true;
  }

 private:
  process_ids ids_;
  // Held by reference because the opening callback writes to it too; the journal must outlive this
  // object.
  std::vector<std::string>& journal_;
  bool keeps_saved_uid_;
};

// User IDs first, then group IDs, the order in which the test lists its expected values.
std::vector<unsigned> all_six(const process_ids& ids) {
  return {ids.real_uid, ids.effective_uid, ids.saved_uid, ids.real_gid, ids.effective_gid, ids.saved_gid};
}

class null_port final : public parallel_port {
 public:
  void write_port(std::uint16_t, std::uint8_t) override {}
};

TEST(start_as_user, opens_the_port_with_the_copys_rights_then_gives_them_up_for_good) {
  struct start_case {
    const char* name;
    process_ids given;
    bool runs_the_light;
    std::vector<std::string> journal;
  };
  // No become is expected where the six IDs already agree, even when they are all root's.
  const start_case cases[] = {
      {"set-user-ID root", {USER, 0, 0, GROUP, GROUP, GROUP}, true, {"open euid 0", "become 1000 1000"}},
      {"set-user-ID root with --help", {USER, 0, 0, GROUP, GROUP, GROUP}, false, {"become 1000 1000"}},
      {"set-group-ID lp", {USER, USER, USER, GROUP, LP, LP}, true, {"open euid 1000", "become 1000 1000"}},
      {"root left in the saved ID", {USER, USER, 0, GROUP, GROUP, GROUP}, true, {"open euid 1000", "become 1000 1000"}},
      {"an ordinary copy", {USER, USER, USER, GROUP, GROUP, GROUP}, true, {}},
      {"an ordinary copy run by root", {0, 0, 0, 0, 0, 0}, true, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> journal;
    fake_identity identity(c.given, journal);
    const auto start = start_as_user(identity, c.runs_the_light, [&] {
      // Reads the ID at the moment of opening: 0 for set-user-ID root shows that become has not
      // run yet.
      journal.push_back("open euid " + std::to_string(identity.ids().effective_uid));
      return port_opening{std::make_unique<null_port>(), {}};
    });
    EXPECT_EQ(journal, c.journal) << c.name;
    EXPECT_TRUE(start.rights_given_up) << c.name;
    const uid_t u = c.given.real_uid;
    const gid_t g = c.given.real_gid;
    EXPECT_EQ(all_six(identity.ids()), std::vector<unsigned>({u, u, u, g, g, g})) << c.name;
    // Only a running copy with rights of its own has the port early.
    const bool opened_early = !c.journal.empty() && c.journal.front().starts_with("open");
    EXPECT_EQ(start.port.has_value(), opened_early) << c.name;
  }
}

TEST(start_as_user, says_so_when_root_is_not_all_given_up) {
  std::vector<std::string> journal;
  // Saved ID 0 survives become, and with it a process could take root back.
  fake_identity identity({USER, 0, 0, GROUP, GROUP, GROUP}, journal, /*keeps_saved_uid=*/true);
  const auto start = start_as_user(identity, true, [] { return port_opening{}; });
  EXPECT_FALSE(start.rights_given_up);
}

}  // namespace
}  // namespace chaser
