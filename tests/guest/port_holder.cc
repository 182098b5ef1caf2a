// Holds a parallel port as another program would: opens its ppdev node,
// claims it with PPCLAIM, says so on standard output and sleeps until it is
// killed. Built static, for the test guest.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  const char* node = argc > 1 ? argv[1] : "/dev/parport0";
  const int fd = open(node, O_RDWR);
  if (fd < 0 || ioctl(fd, PPCLAIM) != 0) {
    std::perror(node);
    return 1;
  }
  std::printf("held %s\n", node);
  std::fflush(stdout);
  for (;;) pause();
}
