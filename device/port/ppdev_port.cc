#include "device/port/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace chaser {
namespace {

// After the limit, the alarm comes again every tenth of a second: a claim
// begun just after the first one is cut by the next.
constexpr long REPEAT_US = 100'000;

volatile std::sig_atomic_t limit_reached = 0;

void on_alarm(int) { limit_reached = 1; }

// Interrupts the blocking calls made while it lives, from limit on, so
// that PPCLAIM returns EINTR instead of waiting for another program.
class claim_limit final {
 public:
  explicit claim_limit(std::chrono::milliseconds limit) {
    limit_reached = 0;
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the claim must give up
    sigaction(SIGALRM, &action, &previous_action_);
    itimerval timer{};
    timer.it_value.tv_sec = limit.count() / 1000;
    timer.it_value.tv_usec = (limit.count() % 1000) * 1000;
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
    timer.it_interval.tv_usec = REPEAT_US;
    setitimer(ITIMER_REAL, &timer, &previous_timer_);
  }
  ~claim_limit() {
    setitimer(ITIMER_REAL, &previous_timer_, nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
  }
  claim_limit(const claim_limit&) = delete;
  claim_limit& operator=(const claim_limit&) = delete;

 private:
  struct sigaction previous_action_ {};
  itimerval previous_timer_{};
};

// PPCLAIM until it works, fails otherwise or the limit is reached; each
// call either returns whole or is interrupted by the kernel: none is left
// half done. 0, or -1 with errno.
int claim(int fd, std::chrono::milliseconds limit) {
  claim_limit bound(limit);
  for (;;) {
    if (limit_reached != 0) {
      errno = EINTR;
      return -1;
    }
    if (::ioctl(fd, PPCLAIM) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

ppdev_port::opening ppdev_port::open(const std::string& node, std::uint16_t base_address,
                                     std::chrono::milliseconds limit) {
  opening result;
  const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    result.system_error = errno;
    return result;
  }
  result.node_opened = true;
  if (claim(fd, limit) != 0) {
    result.system_error = errno;
    ::close(fd);
    return result;
  }
  result.port.reset(new ppdev_port(fd, base_address));
  return result;
}

ppdev_port::~ppdev_port() {
  ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
}

void ppdev_port::write_port(std::uint16_t port, std::uint8_t value) {
  if (port != base_address_) return;
  unsigned char byte = value;
  ::ioctl(fd_, PPWDATA, &byte);
}

}  // namespace chaser
