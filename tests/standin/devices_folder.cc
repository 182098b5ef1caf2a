// opendir, readdir and closedir for the stand-in's folders of the devices
// registered on a port (see devices_folder.h); any other folder is the
// real one's.
#include "devices_folder.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view PORTS = "/proc/sys/dev/parport";
constexpr std::string_view LIST = "/proc/sys/dev/parport/parport";
constexpr std::string_view BUS = "/sys/bus/parport/devices/parport";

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

// The folder at path: the list's ports, ".../parportN/devices" of the
// list, or ".../parportN" of the bus (a trailing "/" allowed).
std::optional<std::pair<standin::folder_kind, int>> folder_at(std::string_view path) {
  if (path == PORTS || (path.starts_with(PORTS) && path.substr(PORTS.size()) == "/")) {
    return std::pair{standin::folder_kind::ports, 0};
  }
  const bool bus = path.starts_with(BUS);
  if (!bus && !path.starts_with(LIST)) return std::nullopt;
  path.remove_prefix(bus ? BUS.size() : LIST.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < path.size() && path[digits] >= '0' && path[digits] <= '9') ++digits;
  if (digits == 0 || path.substr(digits) != (bus ? "" : "/devices")) return std::nullopt;
  const int number = std::atoi(std::string(path.substr(0, digits)).c_str());
  return std::pair{bus ? standin::folder_kind::bus : standin::folder_kind::list, number};
}

template <typename function>
function next(const char* name) {
  return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// readdir and readdir64 are defined once each, under their own symbols:
// with -D_FILE_OFFSET_BITS=64 on a 32-bit machine, <dirent.h> gives readdir
// the symbol readdir64 (and a dirent dirent64's layout).
dirent* standin_readdir(DIR* folder) __asm__("readdir");
dirent64* standin_readdir64(DIR* folder) __asm__("readdir64");

DIR* opendir(const char* path) {
  if (const auto folder = folder_at(path)) {
    const auto names = standin::devices_folder(folder->first, folder->second);
    if (!names) {
      errno = ENOENT;
      return nullptr;
    }
    auto* served_one = new served_folder;
    for (const auto& name : *names) {
      dirent entry{};
      entry.d_type = DT_DIR;
      entry.d_reclen = sizeof entry;
      std::strncpy(entry.d_name, name.c_str(), sizeof entry.d_name - 1);
      served_one->entries.push_back(entry);
    }
    served().push_back(served_one);
    return reinterpret_cast<DIR*>(served_one);
  }
  static const auto real = next<DIR* (*)(const char*)>("opendir");
  return real(path);
}

dirent* standin_readdir(DIR* folder) {
  if (auto* ours = served_at(folder)) {
    return ours->next < ours->entries.size() ? &ours->entries[ours->next++] : nullptr;
  }
  static const auto real = next<dirent* (*)(DIR*)>("readdir");
  return real(folder);
}

// The same entries: on this ABI a dirent64 is a dirent.
dirent64* standin_readdir64(DIR* folder) {
  if (served_at(folder) != nullptr) return reinterpret_cast<dirent64*>(standin_readdir(folder));
  static const auto real = next<dirent64* (*)(DIR*)>("readdir64");
  return real(folder);
}

void rewinddir(DIR* folder) {
  if (auto* ours = served_at(folder)) {
    ours->next = 0;
    return;
  }
  static const auto real = next<void (*)(DIR*)>("rewinddir");
  real(folder);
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
