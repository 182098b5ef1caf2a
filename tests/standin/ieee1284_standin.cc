// A stand-in for libieee1284, loaded with LD_PRELOAD by the tests of the real
// binary: it lists the ports the test describes and logs what is done to
// them, so that no test ever reaches a real port.
//
// Set by the test, read here:
//   IEEE1284_STANDIN_PORTS  ports to list, "name@0xADDR[@node],...";
//                           no ports when unset. An empty node is what the
//                           library lists when it may open no ppdev node.
//   IEEE1284_STANDIN_FIND   "ok" (default), "block" or "stuck": the search
//                           waits until a signal comes, as the library's own
//                           claim of each port waits for a program holding
//                           it, then lists the ports; "stuck" waits again
//                           after every signal, as a library that never
//                           gives up would
//   IEEE1284_STANDIN_OPEN   "ok", "eacces", "ebusy", "init" or "nomem": what
//                           ieee1284_open returns; by default "ok", and
//                           "init" for a port listed with an empty node (the
//                           library then has no way to the port, but as
//                           root)
//   IEEE1284_STANDIN_CLAIM  "ok" (default) or "block": block until a signal
//                           comes, as a claim of a port another program holds
//   IEEE1284_STANDIN_LOG    a file to which each call is appended, one line
//                           each: "write <monotonic ns> <byte>", "open",
//                           "claim", "release", "close"

#include <fcntl.h>
#include <ieee1284.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

void log_line(const std::string& line) {
  static int fd = -2;
  if (fd == -2) {
    const std::string path = setting("IEEE1284_STANDIN_LOG", "");
    fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  if (fd < 0) return;
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) return;  // a test log: nothing to do on failure
}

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

extern "C" {

int ieee1284_find_ports(struct parport_list* list, int) {
  list->portc = 0;
  list->portv = nullptr;
  const std::string search = setting("IEEE1284_STANDIN_FIND", "ok");
  if (search != "ok") {
    do {
      pause();
    } while (search == "stuck");
  }
  const std::string ports = setting("IEEE1284_STANDIN_PORTS", "");
  if (ports.empty()) return E1284_OK;
  const auto entries = split(ports, ',');
  list->portv = static_cast<parport**>(std::calloc(entries.size(), sizeof(parport*)));
  for (const auto& entry : entries) {
    const auto fields = split(entry, '@');
    auto* port = static_cast<parport*>(std::calloc(1, sizeof(parport)));
    port->name = strdup(fields[0].c_str());
    port->base_addr = fields.size() > 1 ? std::strtoul(fields[1].c_str(), nullptr, 0) : 0;
    port->filename = fields.size() > 2 ? strdup(fields[2].c_str()) : nullptr;
    list->portv[list->portc++] = port;
  }
  return E1284_OK;
}

// The ports stay allocated: an opened port outlives the list, as in the
// real library, and the process is short.
void ieee1284_free_ports(struct parport_list* list) {
  list->portc = 0;
  list->portv = nullptr;
}

int ieee1284_open(struct parport* port, int, int* capabilities) {
  log_line("open");
  if (capabilities != nullptr) *capabilities = CAP1284_RAW;
  const bool no_node = port->filename != nullptr && *port->filename == '\0';
  const std::string outcome = setting("IEEE1284_STANDIN_OPEN", no_node ? "init" : "ok");
  if (outcome == "eacces") {
    errno = EACCES;
    return E1284_SYS;
  }
  if (outcome == "ebusy") {
    errno = EBUSY;
    return E1284_SYS;
  }
  if (outcome == "init") return E1284_INIT;
  if (outcome == "nomem") return E1284_NOMEM;
  return E1284_OK;
}

int ieee1284_close(struct parport*) {
  log_line("close");
  return E1284_OK;
}

int ieee1284_claim(struct parport*) {
  log_line("claim");
  if (setting("IEEE1284_STANDIN_CLAIM", "ok") == "block") {
    pause();  // as ppdev's PPCLAIM: only a signal ends the wait
    errno = EINTR;
    return E1284_SYS;
  }
  return E1284_OK;
}

void ieee1284_release(struct parport*) { log_line("release"); }

void ieee1284_write_data(struct parport*, unsigned char value) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
  log_line("write " + std::to_string(ns) + " " + std::to_string(value));
}

}  // extern "C"
