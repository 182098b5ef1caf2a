#include "device/port/privileges.h"

#include <unistd.h>

namespace chaser {
namespace {

// The saved IDs count too: with real 1000, effective 1000 and saved 0, the process could still
// take 0 back.
bool all_real(const process_ids& ids) {
  return ids.effective_uid == ids.real_uid && ids.saved_uid == ids.real_uid && ids.effective_gid == ids.real_gid &&
         ids.saved_gid == ids.real_gid;
}

}  // namespace

process_ids kernel_identity::ids() const {
  process_ids ids;
  getresuid(&ids.real_uid, &ids.effective_uid, &ids.saved_uid);
  getresgid(&ids.real_gid, &ids.effective_gid, &ids.saved_gid);
  return ids;
}

bool kernel_identity::become(uid_t uid, gid_t gid) {
  // Either order works here: any process may set its three group IDs to
  // its real one, root or not. The groups go first as is usual, since
  // whatever else a group change might need (setgroups) needs root.
  return setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
}

user_start start_as_user(process_identity& identity, bool runs_the_light,
                         const std::function<port_opening()>& open_port) {
  user_start start;
  const process_ids given = identity.ids();
  if (all_real(given)) return start;
  if (runs_the_light) start.port = open_port();
  const bool changed = identity.become(given.real_uid, given.real_gid);
  const process_ids now = identity.ids();
  start.rights_given_up = changed && all_real(now) && now.real_uid == given.real_uid && now.real_gid == given.real_gid;
  return start;
}

}  // namespace chaser
