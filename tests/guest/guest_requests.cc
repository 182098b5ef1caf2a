// What a guest is asked over its control line and QMP monitor: the init's requests, its console, its keyboard.
#include <sstream>

#include "qemu_guest.h"
#include "unix_sockets.h"

namespace chaser::testing {

using namespace std::chrono_literals;

std::optional<std::string> qemu_guest::ask(const std::string& request, const std::string& answer,
                                           std::chrono::milliseconds timeout) {
  // The result is what follows the prefix: "stops 10" answered by "guest: stopped 10" gives "10"
  // when answer is "stopped ". An empty string is thus an answer with nothing after it, while
  // nullopt means that no such line was had.
  control_send(request);
  const std::string prefix = "guest: " + answer;
  if (const auto line = control_line(prefix, timeout)) return line->substr(prefix.size());
  return std::nullopt;
}

std::optional<std::string> qemu_guest::program_ids() {
  control_send("ids");
  if (const auto line = control_line("guest: ids ", 10s)) return line->substr(11);
  return std::nullopt;
}

std::vector<std::uint8_t> qemu_guest::console_cells() {
  control_send("vcsa");
  const auto line = control_line("guest: vcsa ", 10s);
  std::vector<std::uint8_t> bytes;
  if (!line) return bytes;
  std::istringstream hex(line->substr(12));
  // Read as unsigned, because extraction into a uint8_t would take one character rather than a hex
  // number.
  for (unsigned byte; hex >> std::hex >> byte;) bytes.push_back(static_cast<std::uint8_t>(byte));
  // The first four bytes are the console's rows, columns and cursor.
  if (bytes.size() < 4) return {};
  return {bytes.begin() + 4, bytes.end()};
}

std::optional<std::string> qemu_guest::port_devices() {
  control_send("devices");
  if (const auto line = control_line("guest: devices ", 10s)) return line->substr(15);
  return std::nullopt;
}

void qemu_guest::press_key(const std::string& qcode) {
  // The monitor is connected at the first key and kept for later ones. QMP accepts no other
  // command before qmp_capabilities.
  if (qmp_ < 0) {
    qmp_ = connect_to(directory_ + "/qmp");
    qmp("{\"execute\":\"qmp_capabilities\"}");
  }
  qmp("{\"execute\":\"send-key\",\"arguments\":{\"keys\":[{\"type\":\"qcode\",\"data\":\"" + qcode + "\"}]}}");
}

std::string qemu_guest::qmp(const std::string& command) {
  send_all(qmp_, command + "\n");
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // What arrives is gathered until it holds a result or an error, so the greeting sent on
  // connection does not end the wait. After 5 s, or when receive fails, the text so far is
  // returned, perhaps empty.
  while (answer.find("\"return\"") == std::string::npos && answer.find("\"error\"") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    if (!receive(qmp_, answer, 100ms)) break;
  }
  return answer;
}

}  // namespace chaser::testing
