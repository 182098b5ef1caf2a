// Where the tests put their scratch files: under TMPDIR, as every program
// should, or /tmp; and their Unix sockets, whose paths must stay short. A
// test that ends removes what it made there.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace chaser::testing {

namespace scratch {
inline std::string folder_or_tmp(const char* variable) {
  const char* folder = std::getenv(variable);
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}
}  // namespace scratch

// A template for mkstemp or mkdtemp: TMPDIR (or /tmp), name, then XXXXXX.
inline std::string scratch_template(std::string_view name) {
  return scratch::folder_or_tmp("TMPDIR") + "/" + std::string(name) + "XXXXXX";
}

// The same for a folder of Unix sockets (tmux servers', a guest's): a
// socket's path holds at most 107 bytes, which a long TMPDIR leaves no room
// for, so they go where tmux itself puts its own, TMUX_TMPDIR or /tmp.
// make test's check of leftovers gives them a short folder of their own
// there, and lists what is left in it.
inline std::string socket_template(std::string_view name) {
  return scratch::folder_or_tmp("TMUX_TMPDIR") + "/" + std::string(name) + "XXXXXX";
}

}  // namespace chaser::testing
