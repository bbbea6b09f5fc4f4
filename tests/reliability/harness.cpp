/*
 * These helpers judge two things from outside the program under test: whether a folder's game
 * files are well formed, and what a process is doing, by comparing successive results of lookat.
 * The folder check returns its first fault as text, while the process checks poll or compare
 * counters. A test should get true from waitreading before it calls staysidle, which does not wait
 * for the process to fall asleep.
 */
#include "harness.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <poll.h>
#include <sys/stat.h>

std::string layoutfault(const std::string &folder) {
  for (const std::string name : GameFileNames) {
    // Every name is checked before anything is read, because opening a FIFO could block the test.
    // lstat does not follow links, so a symbolic link to a good file is still refused.
    struct stat info;
    std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &info) != 0)
      return name + " is missing";
    if (!S_ISREG(info.st_mode))
      return name + " is not a regular file";
  }
  std::string count = readfile(folder, PlayerCountFile);
  if (count.empty() || count[0] < '1' || count[0] > '8')
    return std::string(PlayerCountFile) +
           " does not begin with a count from 1 to 8: \"" + count + "\"";
  int players = count[0] - '0';
  std::string list = readfile(folder, PlayerListFile);
  // Only a list that is too short is a fault: 2 players need at least 6 characters, and extra ones
  // pass.
  if (list.size() < static_cast<std::size_t>(3 * players))
    return std::string(PlayerListFile) + " holds " +
           std::to_string(list.size()) + " characters for " +
           std::to_string(players) + " players";
  for (const char *map : {ShipFile, HitFile}) {
    std::string cells = readfile(folder, map);
    if (cells.size() < 100)
      return std::string(map) + " holds " + std::to_string(cells.size()) +
             " characters: \"" + cells + "\"";
    for (std::size_t i = 0; i < 100; i++) {
      int value = cells[i] - '0';
      // With 2 players, '3' is a fault in either map, while '9' passes in the hit file alone.
      bool miss = value == 9 && std::string(map) == HitFile;
      if (!miss && (value < 0 || value > players))
        return std::string(map) + " holds '" + cells.substr(i, 1) +
               "' at cell " + std::to_string(i) + ": \"" + cells + "\"";
    }
  }
  std::string turn = readfile(folder, TurnFile);
  if (turn.empty() || turn[0] < '1' || turn[0] > '0' + players)
    return std::string(TurnFile) + " holds \"" + turn + "\" with " +
           std::to_string(players) + " players";
  return "";
}

bool waitreading(pid_t pid, long long readbefore, long long typed,
                 int timeoutms) {
  // Blocked in read is not enough at one look: typed keys may still be on
  // their way to the program, which then wakes again. So two looks in a
  // row must find it asleep in read, having read nothing in between.
  ProcessLook last;
  for (int waited = 0; waited <= timeoutms; waited += 2) {
    ProcessLook look = lookat(pid);
    if (!look.known)
      return false;
    // The count must include the typed keys, or the sleep from before they arrived would pass for
    // the new one.
    bool asleep = look.readchars >= readbefore + typed && readinginput(look);
    // Equal switch counts rule out a wake-up between the two looks.
    if (asleep && last.known && readinginput(last) &&
        last.readchars == look.readchars && last.switches == look.switches)
      return true;
    // A look that fails the test clears the pair, so two new good looks are needed.
    last = asleep ? look : ProcessLook();
    poll(nullptr, 0, 2);
  }
  return false;
}

void somethingelse() {
  PtySession other(programpath("solo"));
  other.waitfor(SoloPrompt);
  other.sendeof();
  other.wait();
}

::testing::AssertionResult staysidle(pid_t pid) {
  // The two looks must enclose the other program's whole run, since the counters are compared
  // across it.
  ProcessLook before = lookat(pid);
  somethingelse();
  ProcessLook after = lookat(pid);
  if (!readinginput(before) || !readinginput(after))
    return ::testing::AssertionFailure()
           << "not asleep reading its input: state " << before.state << " then "
           << after.state << ", call " << before.syscall << " then "
           << after.syscall;
  if (before.cputicks != after.cputicks || before.runns != after.runns ||
      before.switches != after.switches)
    return ::testing::AssertionFailure()
           << "used the processor while waiting: ticks " << before.cputicks
           << " -> " << after.cputicks << ", ns " << before.runns << " -> "
           << after.runns << ", switches " << before.switches << " -> "
           << after.switches;
  return ::testing::AssertionSuccess();
}

unsigned long reliabilityseed() {
  const char *given = std::getenv("RELIABILITY_SEED");
  // Text that is not a number gives seed 0, not the default.
  return given && *given ? std::strtoul(given, nullptr, 10) : 20261215UL;
}

int reliabilityruns(int usual) {
  const char *given = std::getenv("RELIABILITY_RUNS");
  int runs = given && *given ? std::atoi(given) : 0;
  // Zero, negative and non-numeric values all fall back to `usual`.
  return runs > 0 ? runs : usual;
}

bool waitstopped(pid_t pid) {
  // 10000 pauses of 1 ms make up the ten seconds.
  for (int i = 0; i < 10000 && lookat(pid).state != 'T'; i++) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return lookat(pid).state == 'T';
}

bool writeofamove(const FollowedWrite &write) {
  if (write.file == LockFile)
    return write.offset > 0;
  return std::find(std::begin(GameFileNames), std::end(GameFileNames),
                   write.file) != std::end(GameFileNames);
}
