// Where the tests put their scratch files: under TMPDIR, as every program
// should, or /tmp; a test that ends removes what it made there.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace chaser::testing {

// A template for mkstemp or mkdtemp: TMPDIR (or /tmp), name, then XXXXXX.
inline std::string scratch_template(std::string_view name) {
  const char* tmpdir = std::getenv("TMPDIR");
  return std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/" + std::string(name) + "XXXXXX";
}

}  // namespace chaser::testing
