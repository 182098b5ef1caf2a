// refuse_system_call NUMBER ERRNO PROGRAM [ARGUMENT...]: runs PROGRAM with
// the system call NUMBER failing with ERRNO, as a seccomp filter written
// before the call existed refuses it (EPERM), or an older kernel lacks it
// (ENOSYS). With "trap" for ERRNO, the call raises SIGSYS instead
// (SECCOMP_RET_TRAP), as a filter that traps what it does not allow.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s NUMBER ERRNO|trap PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const auto number = static_cast<unsigned>(std::atoi(argv[1]));
  const bool trap = std::strcmp(argv[2], "trap") == 0;
  const auto failure = static_cast<unsigned>(std::atoi(argv[2]));
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, trap ? SECCOMP_RET_TRAP : SECCOMP_RET_ERRNO | failure),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("refuse_system_call: seccomp");
    return 2;
  }
  execv(argv[3], argv + 3);
  std::perror("refuse_system_call: execv");
  return 127;
}
