// Reads the wall clock three ways, one after the other, and prints each
// reading in whole seconds on a line of its own, then its own process
// number: "time TIME\nrealtime SECONDS\ntimeofday SECONDS\npid PID\n".
// Linked statically, it is the kind of program that only
// tests/support/fakeclock can put on a fake clock.
//
// clockprobe later: reads the wall clock, CLOCK_MONOTONIC and
// CLOCK_BOOTTIME, says "ready", waits for a line of input, reads them
// again and prints how far each moved, in whole seconds:
// "realtime S\nmonotonic S\nboottime S\n" (for the tests of a sleep).
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace {

double seconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

int later() {
  const clockid_t clocks[3] = {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_BOOTTIME};
  const char *const names[3] = {"realtime", "monotonic", "boottime"};
  double before[3];
  for (int i = 0; i < 3; i++)
    before[i] = seconds(clocks[i]);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin))
    return 1;
  for (int i = 0; i < 3; i++)
    std::printf("%s %lld\n", names[i],
                static_cast<long long>(seconds(clocks[i]) - before[i]));
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "later") == 0)
    return later();
  long long first = static_cast<long long>(std::time(nullptr));
  struct timespec second;
  clock_gettime(CLOCK_REALTIME, &second);
  struct timeval third;
  gettimeofday(&third, nullptr);
  std::printf("time %lld\nrealtime %lld\ntimeofday %lld\npid %ld\n", first,
              static_cast<long long>(second.tv_sec),
              static_cast<long long>(third.tv_sec),
              static_cast<long>(getpid()));
  return 0;
}
