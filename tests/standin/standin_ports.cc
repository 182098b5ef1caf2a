// The stand-in's ports, read from PORT_STANDIN_PORTS, and the folders of
// the devices registered on them.
#include "standin_ports.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "devices_folder.h"

namespace standin {

std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

namespace {

// There is always at least one part, so callers may take the first without looking: an empty text
// gives one empty part, and "a," gives "a" and "".
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

// The number N of "parportN" at the start of name, and what follows it.
std::optional<int> port_number(std::string_view& name) {
  if (!name.starts_with("parport")) return std::nullopt;
  // From here on name has lost its prefix even when no digit follows and nothing is returned.
  name.remove_prefix(std::strlen("parport"));
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  // atoi needs a terminated string, which a view into a longer path is not: for
  // "parport12/base-addr" the copy holds "12", and name is left as "/base-addr".
  const int number = std::atoi(std::string(name.substr(0, digits)).c_str());
  name.remove_prefix(digits);
  return number;
}

const std::vector<standin_port>& ports() {
  // Built at the first call and never changed afterwards, so the pointers port_numbered() hands
  // out, which open nodes keep, stay valid.
  static const std::vector<standin_port> listed = [] {
    std::vector<standin_port> result;
    const std::string described = setting("PORT_STANDIN_PORTS", "");
    if (described.empty()) return result;
    for (const auto& entry : split(described, ',')) {
      const auto fields = split(entry, '@');
      standin_port port;
      std::string_view name(fields[0]);
      port.number = port_number(name).value_or(-1);
      // Base 0 lets the text choose its notation: "0x378" and "888" are the same address.
      port.base = fields.size() > 1 ? std::strtoul(fields[1].c_str(), nullptr, 0) : 0;
      // Flags follow the name and the address, and add up in the order given:
      // parport0@0x378@lp@between registers "lp", then "ppdev0", and leaves held false. An unknown
      // flag changes nothing.
      for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::string ppdev = "ppdev" + std::to_string(port.number);
        if (fields[i] == "held") port.held = true, port.holder = ppdev, port.registered.push_back(ppdev);
        if (fields[i] == "alone") port.held = port.alone = true, port.holder = ppdev, port.registered.push_back(ppdev);
        if (fields[i] == "between") port.registered.push_back(ppdev);
        if (fields[i] == "lp") port.registered.push_back("lp");
        if (fields[i] == "printing") port.held = true, port.holder = "lp", port.registered.push_back("lp");
        if (fields[i] == "arrives") port.arrives = true;
        if (fields[i] == "root0600") port.open_error = EACCES, port.roots_alone = true;
        if (fields[i].starts_with("minor:")) port.minor = std::atoi(fields[i].c_str() + 6);
        if (fields[i] == "nonode") port.open_error = ENOENT;
        if (fields[i] == "denied") port.open_error = EACCES;
        if (fields[i] == "eio") port.open_error = EIO;
        if (fields[i] == "wfail") port.write_fails = true;
      }
      result.push_back(port);
    }
    return result;
  }();
  return listed;
}

bool ppdev_loaded() { return setting("PORT_STANDIN_PPDEV", "loaded") != "absent"; }

// With a number listed twice, the first entry answers.
const standin_port* port_numbered(int number) {
  for (const auto& port : ports()) {
    if (port.number == number) return &port;
  }
  return nullptr;
}

std::map<int, open_node>& open_nodes() {
  static std::map<int, open_node> nodes;
  return nodes;
}

int refuse(int error) {
  errno = error;
  return -1;
}

// Nothing is returned for a port that is not listed, whereas a port without devices still has its
// fixed names. The ports kind ignores number.
std::optional<std::vector<std::string>> devices_folder(folder_kind kind, int number) {
  if (kind == folder_kind::ports) {
    std::vector<std::string> names = {"default"};
    for (const auto& port : ports()) names.push_back("parport" + std::to_string(port.number));
    return names;
  }
  const standin_port* port = port_numbered(number);
  if (port == nullptr) return std::nullopt;
  if (kind == folder_kind::bus) {
    std::vector<std::string> names = {"power", "subsystem", "uevent"};
    for (std::size_t i = 0; i < port->registered.size(); ++i) {
      // The index is the place in the order of registration, counted over all devices and not per
      // name.
      names.push_back(port->registered[i] + "." + std::to_string(i));
    }
    return names;
  }
  // As the kernel does, the list names the first device registered only.
  std::vector<std::string> names = {"active"};
  if (!port->registered.empty()) names.push_back(port->registered.front());
  return names;
}

}  // namespace standin
