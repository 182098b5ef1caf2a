// The poller on a kernel without epoll_pwait2 (before Linux 5.11), or
// without epoll at all, or one that refuses them, as a seccomp filter makes
// a child's kernel: ppoll waits in its place, for the same events.
#include "device/events/event_poller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

namespace chaser {
namespace {

using namespace std::chrono_literals;

// From now on the system call number fails with failure in this process.
bool refuse_system_call(long number, int failure) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(failure)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// 0 when the poller tells a signal and a key, each within a wait, and
// sleeps to its time when nothing comes.
int signals_and_keys_told() {
  int signals[2], far_end = -1, terminal = -1;
  if (pipe2(signals, O_NONBLOCK) != 0 || openpty(&far_end, &terminal, nullptr, nullptr, nullptr) != 0) return 10;
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  event_poller poller(signals[0], terminal);
  if (poller.prepare() != 0) return 11;
  const auto start = std::chrono::steady_clock::now();
  if (poller.wait(start + 50ms, {true, -1, false}).signals) return 12;
  if (std::chrono::steady_clock::now() - start < 50ms) return 13;
  if (write(signals[1], "x", 1) != 1) return 14;
  if (!poller.wait(start + 5s, {true, -1, false}).signals) return 15;
  char byte;
  if (read(signals[0], &byte, 1) != 1) return 16;
  if (write(far_end, "k", 1) != 1) return 17;
  if (!poller.wait(std::chrono::steady_clock::now() + 5s, {true, -1, false}).keys) return 18;
  return poller.falls_back() ? 0 : 19;
}

TEST(event_poller, without_epoll_ppoll_waits_for_the_same_events) {
  struct refusal {
    long number;
    int failure;  // ENOSYS: missing; EPERM: refused by a filter
  };
  for (const refusal r : {refusal{SYS_epoll_pwait2, ENOSYS}, refusal{SYS_epoll_create1, ENOSYS},
                          refusal{SYS_epoll_pwait2, EPERM}, refusal{SYS_epoll_create1, EPERM}}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(refuse_system_call(r.number, r.failure) ? signals_and_keys_told() : 20);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << r.number << ", " << r.failure << ": " << status;
  }
}

}  // namespace
}  // namespace chaser
