/*
 * Makes a home folder inside the sessions folder at the first call and gives the NAME=value
 * settings that keep a program's home, XDG folders and shell history within it.
 */
#include "scratch_home.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tmux_sessions_folder.h"

namespace chaser::testing {

const std::vector<std::string>& scratch_home_settings() {
  // Built once per process; if the lambda throws, the next call runs it again.
  static const std::vector<std::string> settings = [] {
    const std::string home = sessions_folder_path() + "/home";
    std::error_code unmade;
    // A home already there is no error, but a missing parent is: this makes just the path's last
    // folder.
    std::filesystem::create_directory(home, unmade);
    if (unmade) throw std::runtime_error("cannot make the tests' scratch home " + home + ": " + unmade.message());
    std::filesystem::permissions(home, std::filesystem::perms::owner_all, unmade);
    // The folders below home are named here, not created.
    return std::vector<std::string>{"HOME=" + home,
                                    "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_CACHE_HOME=" + home + "/.cache",
                                    "XDG_DATA_HOME=" + home + "/.local/share",
                                    "XDG_STATE_HOME=" + home + "/.local/state",
                                    "HISTFILE=" + home + "/.bash_history"};
  }();
  return settings;
}

}  // namespace chaser::testing
