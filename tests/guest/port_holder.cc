// Holds a parallel port as another program would: opens its ppdev node,
// claims it with PPCLAIM (after PPEXCL, asking for the port alone, with
// --exclusive), says so on standard output and sleeps until it is killed;
// with --every-5-ms it writes the port's data register every 5 ms instead.
// With --politely it shares the port: claims it, writes 0x55, holds it
// 5 ms, writes 0xaa, releases it, leaves it free 5 ms, and again. With
// --pace it writes the diagnostic port 0x80 every 5 ms by direct I/O,
// never through ppdev: the guest's own pace, stopped only when the whole
// guest is.
// With --reopening it uses the port as a program does that opens it for
// each use: opens the node, claims it, writes 0x33, holds it 1 ms, writes
// 0xcc, releases it, closes the node, and 20 ms later again; registered on
// the port only while it uses it; NODE HELD_US FREE_US set other times,
// and it says each second how many uses it made and how many claims the
// kernel refused. --politely-1ms is --politely with 1 ms
// held and 1 ms free. With --inputs it claims the port, turns
// its data lines to inputs (PPDATADIR 1) and ends, leaving them so.
// With --time-pread it times the reading of a small kernel file from its
// start, as a program that looks at it at every step does. Built static,
// for the test guest.
//
// port_holder [--exclusive | --every-5-ms | --politely | --politely-1ms | --reopening | --inputs] [NODE]
// port_holder --reopening NODE HELD_US FREE_US
//                                                   NODE is /dev/parport0 unless given
// port_holder --time-pread FILE                     prints "NS ns per pread over N"
// port_holder --pace
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

int time_pread(const char* file) {
  const int fd = open(file, O_RDONLY);
  if (fd < 0) {
    std::perror(file);
    return 1;
  }
  constexpr int TIMES = 10000;
  char text[64];
  const double start = now_ns();
  for (int i = 0; i < TIMES; ++i) {
    if (pread(fd, text, sizeof text, 0) <= 0) {
      std::perror(file);
      return 1;
    }
  }
  std::printf("%.0f ns per pread over %d\n", (now_ns() - start) / TIMES, TIMES);
  return 0;
}

}  // namespace

// Claims and releases the port of node on fd for ever, as a polite sharer
// does; says so once its first claim has registered it on the port.
int share_politely(int fd, const char* node, useconds_t each) {
  for (bool told = false;; told = true) {
    if (ioctl(fd, PPCLAIM) != 0) {
      std::perror(node);
      return 1;
    }
    if (!told) {
      std::printf("sharing %s\n", node);
      std::fflush(stdout);
    }
    unsigned char byte = 0x55;
    ioctl(fd, PPWDATA, &byte);
    usleep(each);
    byte = 0xaa;
    ioctl(fd, PPWDATA, &byte);
    ioctl(fd, PPRELEASE);
    usleep(each);
  }
}

// Opens, claims, writes, releases and closes node for ever, holding it
// held_us and leaving it free_us; says so once the first use is done, and
// each second after how many uses it made and how many of its claims the
// kernel refused (it goes on after a refusal).
int reopen(const char* node, useconds_t held_us, useconds_t free_us) {
  long uses = 0, refused = 0;
  double told = now_ns();
  for (bool first = true;; first = false) {
    const int fd = open(node, O_RDWR);
    if (fd < 0) {
      std::perror(node);
      return 1;
    }
    if (ioctl(fd, PPCLAIM) != 0) {
      ++refused;
    } else {
      ++uses;
      unsigned char byte = 0x33;
      ioctl(fd, PPWDATA, &byte);
      usleep(held_us);
      byte = 0xcc;
      ioctl(fd, PPWDATA, &byte);
      ioctl(fd, PPRELEASE);
    }
    close(fd);
    if (first) std::printf("reopening %s\n", node);
    if (now_ns() - told >= 1e9) {
      told = now_ns();
      std::printf("uses %ld refused %ld\n", uses, refused);
    }
    std::fflush(stdout);
    usleep(free_us);
  }
}

int pace() {
  constexpr unsigned short DIAGNOSTIC_PORT = 0x80;
  if (ioperm(DIAGNOSTIC_PORT, 1, 1) != 0) {
    std::perror("ioperm");
    return 1;
  }
  std::printf("pacing\n");
  std::fflush(stdout);
  for (;;) {
    outb(0, DIAGNOSTIC_PORT);
    usleep(5000);
  }
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--pace") == 0) return pace();
  if (argc == 3 && std::strcmp(argv[1], "--time-pread") == 0) return time_pread(argv[2]);
  const bool exclusive = argc > 1 && std::strcmp(argv[1], "--exclusive") == 0;
  const bool writes = argc > 1 && std::strcmp(argv[1], "--every-5-ms") == 0;
  const bool quickly = argc > 1 && std::strcmp(argv[1], "--politely-1ms") == 0;
  const bool politely = quickly || (argc > 1 && std::strcmp(argv[1], "--politely") == 0);
  const bool reopening = argc > 1 && std::strcmp(argv[1], "--reopening") == 0;
  const bool inputs = argc > 1 && std::strcmp(argv[1], "--inputs") == 0;
  const int options = exclusive || writes || politely || reopening || inputs ? 1 : 0;
  const char* node = argc > 1 + options ? argv[1 + options] : "/dev/parport0";
  if (reopening) {
    // --reopening [NODE [HELD_US FREE_US]]
    const useconds_t held_us = argc > 4 ? static_cast<useconds_t>(std::atol(argv[3])) : 1000;
    const useconds_t free_us = argc > 4 ? static_cast<useconds_t>(std::atol(argv[4])) : 20000;
    return reopen(node, held_us, free_us);
  }
  const int fd = open(node, O_RDWR);
  if (fd >= 0 && politely) return share_politely(fd, node, quickly ? 1000 : 5000);
  if (fd < 0 || (exclusive && ioctl(fd, PPEXCL) != 0) || ioctl(fd, PPCLAIM) != 0) {
    std::perror(node);
    return 1;
  }
  if (inputs) {
    int reverse = 1;
    if (ioctl(fd, PPDATADIR, &reverse) != 0) {
      std::perror(node);
      return 1;
    }
    return 0;  // closed by the end: released, the lines left as inputs
  }
  std::printf("held %s%s\n", node, exclusive ? " alone" : "");
  std::fflush(stdout);
  for (unsigned char byte = 0;; byte ^= 0xff) {
    if (!writes) {
      pause();
      continue;
    }
    ioctl(fd, PPWDATA, &byte);
    usleep(5000);
  }
}
