// What the reliability tests share: the state of a game folder, the
// programs run in it on pseudo-terminals, and looks at a running program
// through /proc (is it blocked reading its input, does it use the CPU).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "folder.h"
#include "players.h"
#include "ptysession.h"

// The five game files, in the order newgame writes them.
extern const std::vector<std::string> GameFileNames;

// Every name in a folder with what it is: the contents of a regular file,
// or "<link to TARGET>", "<fifo>", "<folder>", "<other>". A file larger
// than a megabyte is described by its size and its first 200 bytes.
typedef std::map<std::string, std::string> FolderState;
FolderState folderstate(const std::string &folder);

// The first `size` bytes of a file (all of it when shorter).
std::string filehead(const std::string &folder, const std::string &name,
                     long long size);

// Starts `program` (one of the build's programs) with `args` in `folder`
// on the real clock.
std::unique_ptr<PtySession> startin(const std::string &folder,
                                    const std::string &program,
                                    const std::vector<std::string> &args = {},
                                    PtyOptions options = {});

// Runs newgame to its end; its exit status (-1 when it did not end).
int runnewgame(const std::string &folder, const std::vector<std::string> &args,
               std::string *shown = nullptr, PtyOptions options = {});

// Why the game files of `folder` do not have their layouts, or "" when
// every one has: a player list of 3 characters per player, a count from 1
// to 8, two maps of 100 digits each (the bomb map: 0, 9 or a player
// number), a turn from 1 to the count.
std::string layoutfault(const std::string &folder);

// What /proc tells about a process at one moment.
struct ProcessLook {
  bool known = false;
  char state = '?';          // R running, S sleeping, Z ended...
  long long cputicks = -1;   // user + system time, in clock ticks
  long long runns = -1;      // time on a processor in ns (-1: not told)
  long long switches = -1;   // times it gave up or lost the processor
  long syscall = -2;         // the call it is blocked in (-1 running,
                             // -2 not told)
  long long firstarg = -1;   // that call's first argument
  long long readchars = -1;  // characters read so far (files, terminal)
  long long writecalls = -1; // write calls made so far
};
ProcessLook lookat(pid_t pid);

// Only the counts of characters read and of write calls, quickly; false
// when the process has ended.
bool countsof(pid_t pid, long long &readchars, long long &writecalls);

// Waits until the process has stopped (SIGSTOP, or stopped itself), for
// at most ten seconds; false when it has not.
bool waitstopped(pid_t pid);

// True when the process sleeps in a read of its standard input.
bool readinginput(const ProcessLook &look);

// Waits until the program has read `typed` characters more than
// `readbefore` and sits blocked reading its input again.
bool waitreading(pid_t pid, long long readbefore, long long typed,
                 int timeoutms = 10000);

// Something else happens meanwhile: another program starts, draws its
// first screen and ends at the end of its input.
void somethingelse();

// The process sleeps reading its input, and neither uses the processor
// nor wakes up while something else happens.
::testing::AssertionResult staysidle(pid_t pid);

// A fixed seed unless RELIABILITY_SEED gives one; the tests print it.
unsigned long reliabilityseed();

// RELIABILITY_RUNS when given, else `usual`.
int reliabilityruns(int usual);
