// The terminal given back from a fault's handler, in child processes whose
// faults are real: the restore goes out once, also after a stack overflow,
// and the handler from before sees the fault itself; a fault the kernel
// goes past (a trapped system call, a breakpoint) ends the program by its
// signal; a restore forgotten puts nothing back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "device/events/signals.h"
#include "device/terminal/terminal_restore.h"

namespace chaser {
namespace {

// Reads what the far end has, without waiting.
std::string what_came(int far_end) {
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = read(far_end, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

// A pseudo-terminal whose far end is read without waiting; found holds
// the modes it had when opened, raw the same made raw.
class terminal_restore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&far_end_, &terminal_, nullptr, nullptr, nullptr), 0);
    fcntl(far_end_, F_SETFL, O_NONBLOCK);
    tcgetattr(terminal_, &found_);
    raw_ = found_;
    cfmakeraw(&raw_);
  }
  void TearDown() override {
    close(terminal_);
    close(far_end_);
  }
  // Whether the terminal is in canonical mode now, as the found modes are.
  bool canonical() const {
    termios now{};
    tcgetattr(terminal_, &now);
    return (now.c_lflag & ICANON) != 0;
  }
  // What came out of the terminal, after a moment for it to arrive.
  std::string bytes_out() const {
    usleep(50'000);
    return what_came(far_end_);
  }

  int far_end_ = -1, terminal_ = -1;
  termios found_{}, raw_{};
};

TEST_F(terminal_restore, puts_back_the_modes_and_the_bytes_once) {
  tcsetattr(terminal_, TCSANOW, &raw_);
  prepare_terminal_restore(terminal_, found_, "back");
  restore_terminal_now();
  restore_terminal_now();
  EXPECT_TRUE(canonical());
  EXPECT_EQ(bytes_out(), "back");
}

// Once the terminal is no longer the program's, the restore is forgotten:
// a fault then puts back neither the modes nor the bytes.
TEST_F(terminal_restore, once_forgotten_puts_nothing_back) {
  prepare_terminal_restore(terminal_, found_, "back");
  tcsetattr(terminal_, TCSANOW, &raw_);
  forget_terminal_restore();
  restore_terminal_now();
  EXPECT_FALSE(canonical());
  EXPECT_EQ(bytes_out(), "");
}

// Grows the stack until it overflows: nothing ever sets the flag, which the
// compiler cannot know.
volatile bool deep_enough = false;
int deeper(int depth) {
  if (deep_enough) return depth;
  volatile char room[1024];
  room[0] = static_cast<char>(depth);
  return deeper(depth + 1) + room[0];
}

volatile int seen_code = 0;
int seen_fd = -1;

struct fault_case {
  const char* name;
  void (*fault)();
};

// In a child: the handler from before records the si_code it is given;
// the fault's handler gives the terminal back first.
TEST(fault_restore, gives_the_terminal_back_then_the_handler_from_before_sees_the_fault_itself) {
  for (const auto& [name, fault] : std::vector<fault_case>{
           {"stack_overflow",
            [] {
              const rlimit small{256 * 1024, 256 * 1024};
              setrlimit(RLIMIT_STACK, &small);
              deeper(0);
            }},
           {"write_to_a_read_only_page",
            [] {
              void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
              *static_cast<volatile char*>(page) = 1;
            }},
       }) {
    SCOPED_TRACE(name);
    int out[2];
    ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      seen_fd = out[1];
      // The handler from before: a real fault has a positive si_code, one
      // raised again SI_TKILL. It runs on the stack the program gives its
      // own handler, where there is one.
      struct sigaction before {};
      before.sa_sigaction = [](int, siginfo_t* info, void*) {
        const char code = info->si_code > 0 ? 'K' : 'U';
        [[maybe_unused]] const ssize_t wrote = write(seen_fd, &code, 1);
        _exit(0);
      };
      before.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigaction(SIGSEGV, &before, nullptr);
      if (route_signals() != 0) _exit(2);
      prepare_terminal_restore(out[1], termios{}, "R");
      fault();
      _exit(1);
    }
    close(out[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    usleep(10'000);
    EXPECT_EQ(what_came(out[0]), "RK");
    close(out[0]);
  }
}

struct passing_fault {
  const char* name;
  int number;
  void (*fault)();
  bool ignored_before = false;  // by the program's parent
};

// Makes the child's system call getppid raise SIGSYS, as a filter of
// system calls that traps it.
void trap_getppid() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    _exit(3);
  }
}

// The kernel raises these and then goes past them: were the handler to
// return, the program would run on, on a terminal given back. It ends by
// the signal instead, the terminal given back first.
TEST(fault_restore, a_fault_that_does_not_come_again_ends_the_program_by_its_signal) {
  for (const auto& [name, number, fault, ignored_before] : std::vector<passing_fault> {
         {"system_call_trapped", SIGSYS,
          [] {
            trap_getppid();
            syscall(SYS_getppid);
          }},
             {"system_call_trapped_where_sigsys_was_ignored", SIGSYS,
              [] {
                trap_getppid();
                syscall(SYS_getppid);
              },
              true},
             // The program's own signal ends it, ignored before or not.
             {"abort_where_sigabrt_was_ignored", SIGABRT, [] { std::abort(); }, true},
#if defined(__x86_64__) || defined(__i386__)
             {"breakpoint", SIGTRAP, [] { asm volatile("int3"); }},
#endif
       }) {
    SCOPED_TRACE(name);
    int out[2];
    ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      if (ignored_before) std::signal(number, SIG_IGN);
      if (route_signals() != 0) _exit(2);
      prepare_terminal_restore(out[1], termios{}, "R");
      fault();
      _exit(1);
    }
    close(out[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    usleep(10'000);
    EXPECT_EQ(what_came(out[0]), "R");
    close(out[0]);
  }
}

}  // namespace
}  // namespace chaser
