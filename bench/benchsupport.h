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

// Microseconds of the steady clock.
long long steadyus();

// Prints the usage on standard error and exits with status 2.
[[noreturn]] void usage(const char *text);

// ---- Playing `client` (the texts it shows are the test support's:
// IdPrompt, PlacePrompt, FirstWait, BombPrompt, Waiting) ----

// Sets `dir` up for a game of the players `ids` (three characters each),
// with player `first` to play first, as newgame would; `driver` names the
// caller in the message when that fails, which ends the program.
void setupclientgame(const char *driver, const std::string &dir,
                     const std::string &ids, int first);

// Tells what went wrong and what the copy showed since the read mark, and
// ends the program with status 1.
[[noreturn]] void copyfailed(const char *driver, const std::string &what,
                             const PtySession &session);

// Signs a copy in as `id`, places its ships (`ships`, three cells on one
// line) and waits for `shown`, the first screen after placement; waits at
// most `timeoutms` for each step.
void joinclient(const char *driver, PtySession &session, const char *id,
                const char *ships, const std::string &shown, int timeoutms);
