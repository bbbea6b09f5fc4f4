#include "benchsupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

const char *const StraceProgram = "/usr/bin/strace";

std::vector<std::string> straceargs(const std::string &log,
                                    const std::string &program) {
  return {"-f",
          "-qq",
          "-xx",
          "-s",
          "1000000",
          "-e",
          "trace=read,write,open,openat,clone,clone3,fork,vfork,execve",
          "-o",
          log,
          program};
}

long long cpuus(pid_t pid) { return cpuus(lookat(pid)); }

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void usage(const char *text) {
  std::fprintf(stderr, "usage: %s\n", text);
  std::exit(2);
}
