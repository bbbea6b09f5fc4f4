// What the reliability tests share beyond the common test support: the
// layouts of the game files, and a running program watched through /proc
// (is it blocked reading its input, does it use the CPU).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

#include "proc.h"
#include "programs.h"
#include "ptysession.h"
#include "testfiles.h"

// Why the game files of `folder` do not have their layouts, or "" when
// every one has: a player list of 3 characters per player, a count from 1
// to 8, two maps of 100 digits each (the bomb map: 0, 9 or a player
// number), a turn from 1 to the count.
std::string layoutfault(const std::string &folder);

// Waits until the process has stopped (SIGSTOP, or stopped itself), for
// at most ten seconds; false when it has not.
bool waitstopped(pid_t pid);

// A write of a move, as a follower sees it (PtySession::stopatwrite): the
// move's journal, written into the game lock after the holder's line, or
// one of its cells, written into a game file. The holder's line of a new
// lock and a renewal of the lease write the lock from its start.
bool writeofamove(const FollowedWrite &write);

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
