// Small pieces shared by the benchmark helpers.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// strace, and its arguments that run `program` and write to `log` its
// reads, writes, file opens and process starts, every string in
// hexadecimal, as tracecount reads them.
extern const char *const StraceProgram;
std::vector<std::string> straceargs(const std::string &log,
                                    const std::string &program);

// The processes that `pid` has started and that still run.
std::vector<pid_t> childrenof(pid_t pid);

// CPU time that a process has used so far, user and system together, in
// microseconds (from /proc/PID/schedstat, which counts nanoseconds; from
// the clock ticks of /proc/PID/stat where there is none); -1 when the
// process is gone.
long long cpuus(pid_t pid);

// True while the process is blocked reading its standard input (it sits
// in a read of file descriptor 0).
bool readingstdin(pid_t pid);

// How often a running process has given up the processor to wait (its
// voluntary context switches); -1 when the process is gone.
long long waits(pid_t pid);

bool writewhole(const std::string &path, const std::string &text);
std::string readwhole(const std::string &path);

// The middle value (the mean of the two middle ones for an even count).
double median(std::vector<double> values);

// Microseconds of the steady clock.
long long steadyus();

// Prints the usage on standard error and exits with status 2.
[[noreturn]] void usage(const char *text);

// ---- Playing `client` ----

class PtySession;

// What `client` shows at the steps that the drivers wait for: the iD
// prompt, the placement prompt, the first wait after placement, the
// bombing prompt and the wait after a bomb.
extern const std::string ClientIdPrompt;
extern const std::string ClientPlacePrompt;
extern const std::string ClientFirstWait;
extern const std::string ClientBombPrompt;
extern const std::string ClientWaiting;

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
