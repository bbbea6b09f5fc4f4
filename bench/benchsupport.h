// Small pieces shared by the benchmark helpers; the pseudo-terminal
// session, files and /proc are the test support's (tests/support).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "proc.h"
#include "programs.h"
#include "ptysession.h"
#include "testfiles.h"

// strace, and its arguments that run `program` and write to `log` its
// reads, writes, file opens and process starts, every string in
// hexadecimal, as tracecount reads them.
extern const char *const StraceProgram;
std::vector<std::string> straceargs(const std::string &log,
                                    const std::string &program);

// CPU time that a process has used so far, user and system together, in
// microseconds; -1 when the process is gone.
long long cpuus(pid_t pid);

// The middle value (the mean of the two middle ones for an even count).
double median(std::vector<double> values);

// Prints the usage on standard error and exits with status 2.
[[noreturn]] void usage(const char *text);
