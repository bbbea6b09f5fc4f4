// What /proc tells about a running process, for the tests and the
// benchmark helpers: its state, the CPU time it used, the system call it
// is blocked in, its reads and writes, the processes it started.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessLook {
  bool known = false;
  char state = '?';          // R running, S sleeping, Z ended...
  long long cputicks = -1;   // user + system time, in clock ticks
  long long runns = -1;      // time on a processor in ns (-1: not told)
  long long voluntary = -1;  // times it gave up the processor to wait
  long long switches = -1;   // times it gave up or lost the processor
  long syscall = -2;         // the call it is blocked in (-1 running,
                             // -2 not told)
  long long firstarg = -1;   // that call's first argument
  long long readchars = -1;  // characters read so far (files, terminal)
  long long readcalls = -1;  // read calls made so far
  long long writecalls = -1; // write calls made so far
};
ProcessLook lookat(pid_t pid);

// Only the counts of characters read and of write calls, quickly; false
// when the process has ended.
bool countsof(pid_t pid, long long &readchars, long long &writecalls);

// True when the process sleeps in a read of its standard input.
bool readinginput(const ProcessLook &look);

// The CPU time, user and system together, in microseconds: from the
// nanoseconds of schedstat, or the clock ticks where there are none; -1
// when the process is gone.
long long cpuus(const ProcessLook &look);

// The path of the program that the process runs; "" when it is gone.
std::string programof(pid_t pid);

// The processes that `pid` has started and that still run.
std::vector<pid_t> childrenof(pid_t pid);

// Waits for each of `children` (processes of this test that race each
// other) and returns how many ended with status 0; `winner` is the index
// of the last of those, -1 when none did.
int countwinners(const std::vector<pid_t> &children, int &winner);
