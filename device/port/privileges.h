// A copy of the program installed set-user-ID root (or set-group-ID lp):
// the port is opened with the rights the copy was given, then those rights
// are given up for good, before anything of the user's is read.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

#include "device/port/port_opening.h"

namespace chaser {

// A process's real, effective and saved user and group IDs.
struct process_ids {
  uid_t real_uid = 0, effective_uid = 0, saved_uid = 0;
  gid_t real_gid = 0, effective_gid = 0, saved_gid = 0;
};

// The calls on the process's own IDs; a fake stands in for them in tests.
class process_identity {
 public:
  virtual ~process_identity() = default;
  // getresuid and getresgid.
  virtual process_ids ids() const = 0;
  // setresgid(gid, gid, gid), then setresuid(uid, uid, uid); false when
  // either fails.
  virtual bool become(uid_t uid, gid_t gid) = 0;

 protected:
  process_identity() = default;
  process_identity(const process_identity&) = delete;
  process_identity& operator=(const process_identity&) = delete;
};

// The kernel's own calls on this process.
class kernel_identity final : public process_identity {
 public:
  kernel_identity() = default;
  process_ids ids() const override;
  bool become(uid_t uid, gid_t gid) override;
};

struct user_start {
  bool rights_given_up = true;       // false: the program must end at once
  std::optional<port_opening> port;  // the port, had with the copy's rights
};

// Called first thing in main. A copy whose effective or saved IDs are not
// its caller's real ones opens the port with open_port while it has their
// rights (only when it runs the light), then gives them up for
// good: its user and group IDs, real, effective and saved, all become the
// real ones, and are read back to check it. Its supplementary groups are
// the caller's already: the kernel keeps them across a set-user-ID
// program's start. A copy run with its caller's own IDs is left as it is
// and open_port is not called.
user_start start_as_user(process_identity& identity, bool runs_the_light,
                         const std::function<port_opening()>& open_port);

}  // namespace chaser
