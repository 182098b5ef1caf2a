// The stand-in's log: the file PORT_STANDIN_LOG names, opened once, and each call's line appended to it.
#include "standin_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace standin {

namespace {

int log_fd() {
  static const int fd = [] {
    const std::string path = setting("PORT_STANDIN_LOG", "");
    if (path.empty()) return -1;
    static const auto real_open = next<open_function>("open");
    return real_open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  return fd;
}

}  // namespace

// One line, one write(2): the bench reads the log while the program runs.
void log_text(const char* text, std::size_t length) {
  const int fd = log_fd();
  if (fd < 0) return;
  if (::write(fd, text, length) < 0) return;  // a test log: nothing to do on failure
}

void log_call(const char* word, const standin_port* port) {
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%s%s\n", word,
                                   port != nullptr && port->base != OUR_ADDRESS ? "_other_port" : "");
  log_text(line, static_cast<std::size_t>(length));
}

}  // namespace standin
