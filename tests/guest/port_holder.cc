// Holds a parallel port as another program would: opens its ppdev node,
// claims it with PPCLAIM (after PPEXCL, asking for the port alone, with
// --exclusive), says so on standard output and sleeps until it is killed.
// Built static, for the test guest.
//
// port_holder [--exclusive] [NODE]   NODE is /dev/parport0 unless given
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool exclusive = argc > 1 && std::strcmp(argv[1], "--exclusive") == 0;
  const char* node = argc > 1 + exclusive ? argv[1 + exclusive] : "/dev/parport0";
  const int fd = open(node, O_RDWR);
  if (fd < 0 || (exclusive && ioctl(fd, PPEXCL) != 0) || ioctl(fd, PPCLAIM) != 0) {
    std::perror(node);
    return 1;
  }
  std::printf("held %s%s\n", node, exclusive ? " alone" : "");
  std::fflush(stdout);
  for (;;) pause();
}
