// The benchmark of the running light and its yardsticks.
//
//   chaser_bench [--markdown FILE]  the whole benchmark (bench.h); also
//                                   writes the machine and the table to
//                                   FILE, in Markdown, for the README
//   chaser_bench --port-alone S     writes the port as fast as it can for S
//                                   seconds (the yardstick for no wait)
//   chaser_bench --floor [NS]       the least a step at 100 counts can cost,
//                                   until a signal ends it (the yardstick
//                                   for the program's processor time a step);
//                                   its first step at NS on the monotonic
//                                   clock when given

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench.h"
#include "floor.h"

int main(int argc, char** argv) {
  using namespace chaser::bench;
  if (argc == 3 && std::strcmp(argv[1], "--port-alone") == 0) return run_port_alone(std::atof(argv[2]));
  if (argc == 2 && std::strcmp(argv[1], "--floor") == 0) run_floor(0);
  if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) run_floor(std::strtoll(argv[2], nullptr, 10));
  if (argc == 3 && std::strcmp(argv[1], "--markdown") == 0) return run_bench(argv[2]);
  if (argc == 1) return run_bench(nullptr);
  std::fprintf(stderr, "usage: chaser_bench [--markdown FILE]\n");
  return 2;
}
