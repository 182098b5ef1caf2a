// The stand-in's ppdev ioctls: a claim waits or fails as beside the port's holders, each data write is logged.
#include "node_ioctl.h"

#include <linux/ioctl.h>
#include <linux/ppdev.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "standin_log.h"

namespace standin {

namespace {

// The call is logged before its outcome is known, so a claim that fails or waits has its line too.
int claim(open_node& node) {
  log_call("claim", node.port);
  const bool another_registered = !node.port->registered.empty() || node.port->arrives;
  // This test has to come before the one for held: the flag alone sets held as well, so the other
  // way round such a claim would wait for a signal instead of failing at once.
  if (node.port->alone || (node.exclusive && another_registered)) return refuse(ENXIO);
  if (node.port->held) {
    pause();  // as ppdev's PPCLAIM: only a signal that is handled ends the wait
    // claimed stays false here, so a write after an interrupted claim fails until another claim
    // succeeds.
    return refuse(EINTR);
  }
  node.claimed = true;
  return 0;
}

int write_data(open_node& node, const unsigned char* byte) {
  if (!node.claimed) {
    log_call("write_unclaimed", node.port);
    return refuse(EINVAL);
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
  char line[64];
  // The longest line is 16 characters of word, 19 digits of time, 3 of byte, two spaces and the
  // newline: 41 in all, so the 64 bytes never cut it and length is what was written.
  const int length = std::snprintf(line, sizeof line, "write%s %lld %u\n",
                                   node.port->base != OUR_ADDRESS ? "_other_port" : "", ns, *byte);
  log_text(line, static_cast<std::size_t>(length));
  return 0;
}

}  // namespace

int node_ioctl(open_node& node, unsigned long request, void* argument) {
  switch (request) {
    case PPCLAIM:
      return claim(node);
    case PPEXCL:
      log_call("exclusive", node.port);
      // Nothing is refused yet: claim() reads the flag, and a release leaves it set.
      node.exclusive = true;
      return 0;
    case PPRELEASE:
      log_call("release", node.port);
      node.claimed = false;
      return 0;
    case PPWDATA:
      if (node.port->write_fails) return refuse(EIO);
      return write_data(node, static_cast<const unsigned char*>(argument));
    default: {
      char word[32];
      std::snprintf(word, sizeof word, "ioctl_%#lx", request);
      log_call(word, node.port);
      return refuse(EINVAL);
    }
  }
}

}  // namespace standin
