// The game lock in a temporary game folder: who holds it, how a stale one
// is broken, and that letting go leaves another holder's lock alone.
#include <gtest/gtest.h>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files.h"
#include "folder.h"
#include "layout.h"
#include "lock.h"

namespace {

typedef InGameFolder GameFiles;

bool same(FileFault a, FileProblem problem, const char *file) {
  return a.problem == problem &&
         (problem == FileFine || std::string(a.file) == file);
}

// A process number that is certainly not running: a child that has ended
// and been reaped.
long deadpid() {
  pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

std::string thishost() {
  char host[256];
  long pid = 0;
  processidentity(host, sizeof host, pid);
  return host;
}

void makeold(const std::string &name, int seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimes(name.c_str(), times);
}

} // namespace

TEST_F(GameFiles, TheLockIsAFileThatNamesItsHolder) {
  GameLock lock;
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  std::string held = file("game.lock");
  EXPECT_EQ(0u, held.find(thishost() + " " + std::to_string(getpid()) + " "));
  // Held: nobody else can create it.
  EXPECT_FALSE(createexclusive(LockFile, "x", 1));
  unlockgame(lock);
  EXPECT_FALSE(gamefileexists(LockFile));
  // Each taking has its own contents.
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  EXPECT_NE(held, file("game.lock"));
  unlockgame(lock);
}

// A holder that died, here or elsewhere, does not block the game.
TEST_F(GameFiles, StaleLocksAreBroken) {
  struct Case {
    std::string holder;
    int age;
  };
  const std::vector<Case> cases = {
      {thishost() + " " + std::to_string(deadpid()) + " 1-1\n", 0},
      {"elsewhere 1 1-1\n", 60},
      {thishost() + " " + std::to_string(getppid()) + " 1-1\n", 60},
      {"", 60}, // died before writing anything
  };
  for (const Case &c : cases) {
    GameLock lock;
    put("game.lock", c.holder);
    if (c.age)
      makeold("game.lock", c.age);
    ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr)) << c.holder;
    EXPECT_NE(c.holder, file("game.lock"));
    unlockgame(lock);
    EXPECT_FALSE(gamefileexists(LockFile));
    EXPECT_FALSE(gamefileexists("game.lock.break"));
  }
}

// Letting go never removes a lock that is not this copy's own.
TEST_F(GameFiles, UnlockLeavesSomeoneElsesLock) {
  GameLock lock;
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  put("game.lock", "elsewhere 1 2-2\n");
  unlockgame(lock);
  EXPECT_EQ("elsewhere 1 2-2\n", file("game.lock"));
}
