// opendir, readdir and closedir for the stand-in's devices/ folders; any
// other folder is the real one's.
#include "devices_folder.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view LIST = "/proc/sys/dev/parport/parport";

// A folder served from memory. A DIR* of the stand-in's points to one.
struct served_folder {
  std::vector<dirent> entries;
  std::size_t next = 0;
};

std::vector<served_folder*>& served() {
  static std::vector<served_folder*> folders;
  return folders;
}

served_folder* served_at(DIR* folder) {
  for (auto* ours : served()) {
    if (reinterpret_cast<DIR*>(ours) == folder) return ours;
  }
  return nullptr;
}

// The port number of ".../parportN/devices" (a trailing "/" allowed).
std::optional<int> folder_number(std::string_view path) {
  if (!path.starts_with(LIST)) return std::nullopt;
  path.remove_prefix(LIST.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < path.size() && path[digits] >= '0' && path[digits] <= '9') ++digits;
  if (digits == 0 || path.substr(digits) != "/devices") return std::nullopt;
  return std::atoi(std::string(path.substr(0, digits)).c_str());
}

template <typename function>
function next(const char* name) {
  return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

DIR* opendir(const char* path) {
  if (const auto number = folder_number(path)) {
    const auto names = standin::devices_folder(*number);
    if (!names) {
      errno = ENOENT;
      return nullptr;
    }
    auto* folder = new served_folder;
    for (const auto& name : *names) {
      dirent entry{};
      entry.d_type = DT_DIR;
      entry.d_reclen = sizeof entry;
      std::strncpy(entry.d_name, name.c_str(), sizeof entry.d_name - 1);
      folder->entries.push_back(entry);
    }
    served().push_back(folder);
    return reinterpret_cast<DIR*>(folder);
  }
  static const auto real = next<DIR* (*)(const char*)>("opendir");
  return real(path);
}

dirent* readdir(DIR* folder) {
  if (auto* ours = served_at(folder)) {
    return ours->next < ours->entries.size() ? &ours->entries[ours->next++] : nullptr;
  }
  static const auto real = next<dirent* (*)(DIR*)>("readdir");
  return real(folder);
}

// The same entries: on this ABI a dirent64 is a dirent.
dirent64* readdir64(DIR* folder) {
  if (served_at(folder) != nullptr) return reinterpret_cast<dirent64*>(readdir(folder));
  static const auto real = next<dirent64* (*)(DIR*)>("readdir64");
  return real(folder);
}

int closedir(DIR* folder) {
  if (auto* ours = served_at(folder)) {
    std::erase(served(), ours);
    delete ours;
    return 0;
  }
  static const auto real = next<int (*)(DIR*)>("closedir");
  return real(folder);
}

}  // extern "C"
