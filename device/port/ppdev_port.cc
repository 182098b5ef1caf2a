#include "device/port/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace chaser {
namespace {

// After the limit, the alarm comes again every tenth of a second: an alarm
// that came just before the claim began does not leave it waiting.
constexpr long REPEAT_US = 100'000;

volatile std::sig_atomic_t limit_reached = 0;

void on_alarm(int) { limit_reached = 1; }

// While it lives: SIGALRM, from limit on, interrupts the blocking calls
// made, so that PPCLAIM returns EINTR instead of waiting for another
// program; every other signal is blocked, whatever mask the program was
// started with, and comes once the mask is put back.
class claim_limit final {
 public:
  explicit claim_limit(std::chrono::milliseconds limit) {
    sigset_t only_the_alarm;
    sigfillset(&only_the_alarm);
    sigdelset(&only_the_alarm, SIGALRM);
    sigprocmask(SIG_SETMASK, &only_the_alarm, &previous_mask_);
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
    // An alarm already pending is dropped with the handler still ours:
    // blocked, then ignored, so that it cannot reach the previous one.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGALRM, &ignore, nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
  claim_limit(const claim_limit&) = delete;
  claim_limit& operator=(const claim_limit&) = delete;

 private:
  sigset_t previous_mask_{};
  struct sigaction previous_action_ {};
  itimerval previous_timer_{};
};

// One PPCLAIM, cut by the limit: 0, or -1 with errno (EINTR when the
// limit or a signal that cannot be blocked, SIGSTOP, ended the wait).
// REQUIRES: a claim_limit lives.
int claim(int fd) {
  if (limit_reached != 0) {
    errno = EINTR;
    return -1;
  }
  return ::ioctl(fd, PPCLAIM);
}

// Closes fd, keeping errno: the claim that failed says why.
bool close_after_failure(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
  return false;
}

// PPEXCL, then PPCLAIM, which cannot wait. On failure fd is closed and
// errno says why.
bool claim_alone(int fd) {
  if (::ioctl(fd, PPEXCL) == 0 && ::ioctl(fd, PPCLAIM) == 0) return true;
  return close_after_failure(fd);
}

// One PPCLAIM within limit. On failure fd is closed, before the signals
// held back during the claim come, and errno says why.
bool claim_shared(int fd, std::chrono::milliseconds limit) {
  const claim_limit bound(limit);
  if (claim(fd) == 0) return true;
  return close_after_failure(fd);
}

}  // namespace

ppdev_port::opening ppdev_port::open(const std::string& node, dev_t node_device, std::uint16_t base_address,
                                     claim_mode mode, std::chrono::milliseconds limit) {
  opening result;
  const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    result.system_error = errno;
    return result;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != node_device) {
    result.result = outcome::leads_elsewhere;
    ::close(fd);
    return result;
  }
  if (!(mode == claim_mode::alone ? claim_alone(fd) : claim_shared(fd, limit))) {
    result.result = outcome::not_claimed;
    result.system_error = errno;
    return result;
  }
  result.result = outcome::claimed;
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
