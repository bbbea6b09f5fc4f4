// Reads the wall clock three ways, one after the other, and prints each
// reading in whole seconds on a line of its own, then its own process
// number: "time TIME\nrealtime SECONDS\ntimeofday SECONDS\npid PID\n".
// Linked statically, it is the kind of program that only
// tests/support/fakeclock can put on a fake clock.
#include <cstdio>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

int main() {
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
