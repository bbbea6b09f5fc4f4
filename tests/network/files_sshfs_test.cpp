// The game-folder file operations on a folder that two machines share over
// sshfs: one folder served by an sshd on 127.0.0.1 and mounted twice
// (tests/network/sharedfolder.h). What the client's lock and its writes
// rely on must hold there too.
#include "files.h"
#include "folder.h"
#include "proc.h"
#include "replacefile.h"
#include "sharedfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

SharedFolder shared;
std::string startfailure;
bool nofuse = false;

class OnSharedFolder : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    startsharedfolder(shared, startfailure, nofuse);
  }

  static void TearDownTestSuite() { EXPECT_TRUE(stopsharedfolder(shared)); }

  void SetUp() override {
    if (nofuse)
      GTEST_SKIP() << startfailure;
    ASSERT_FALSE(shared.served.empty()) << "the shared folder did not start:\n"
                                        << startfailure;
    std::string command =
        "rm -rf '" + shared.served + "'/* '" + shared.served + "'/.[!.]*";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // `name` in the folder as machine `m` (0 or 1) sees it.
  static std::string on(int m, const char *name) {
    return shared.machine[m] + "/" + name;
  }
  static std::string atserver(const char *name) {
    return shared.served + "/" + name;
  }
};

// Processes on both machines race to create one lock file: the server lets
// exactly one have it, and both machines then read that one's text.
TEST_F(OnSharedFolder, ExclusiveCreateHasOneWinnerAcrossMachines) {
  const int racers = 8;
  const int rounds = 60;
  int wrong = 0;
  for (int round = 0; round < rounds; round++) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < racers; i++) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(go[1]);
        char none;
        // All start when the test closes the pipe.
        while (read(go[0], &none, 1) > 0) {
        }
        std::string path = on(i % 2, LockFile);
        std::string mine = "racer " + std::to_string(i) + "\n";
        _exit(createexclusive(path.c_str(), mine.data(), mine.size()) ? 0 : 1);
      }
      children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    int winner = -1;
    int winners = countwinners(children, winner);
    std::string expected = "racer " + std::to_string(winner) + "\n";
    if (winners != 1 || readfile(shared.machine[0], LockFile) != expected ||
        readfile(shared.machine[1], LockFile) != expected)
      wrong++;
    // The holder lets go on its own machine.
    std::string holder = on(winner < 0 ? 0 : winner % 2, LockFile);
    ASSERT_TRUE(removegamefile(holder.c_str()));
  }
  EXPECT_EQ(wrong, 0) << "rounds with no winner, two, or a torn lock file";
}

// A lock let go on one machine can be taken on the other at once: neither
// machine goes on seeing a file that the other has removed.
TEST_F(OnSharedFolder, LockPassesFromMachineToMachineAtOnce) {
  int refused = 0;
  for (int round = 0; round < 100; round++) {
    std::string taker = on(round % 2, LockFile);
    std::string other = on(1 - round % 2, LockFile);
    if (!createexclusive(taker.c_str(), "x\n", 2))
      refused++;
    // The other machine sees it, and cannot take it too.
    if (createexclusive(other.c_str(), "y\n", 2))
      refused += 1000;
    ASSERT_TRUE(removegamefile(taker.c_str()));
  }
  EXPECT_EQ(refused, 0);
}

TEST_F(OnSharedFolder, WhatOneMachineWritesTheOtherReadsAtOnce) {
  const std::string zeros(100, '0');
  ASSERT_TRUE(replacegamefile(on(0, ShipFile).c_str(), zeros.data(), 100));
  writefile(shared.served, TurnFile, "1\n");
  int stale = 0;
  for (int round = 0; round < 50; round++) {
    int writer = round % 2;
    std::string map(100, '0');
    map[round] = static_cast<char>('1' + writer);
    ASSERT_TRUE(overwritegamefile(on(writer, ShipFile).c_str(), map.data(), 100,
                                  false));
    char seen[128];
    long got = readgamefile(on(1 - writer, ShipFile).c_str(), seen, 128);
    if (got != 100 || std::string(seen, 100) != map)
      stale++;
    // Passing the turn keeps the line break after the digit.
    char turn = static_cast<char>('1' + round % 8);
    ASSERT_TRUE(
        overwritegamefile(on(writer, TurnFile).c_str(), &turn, 1, false));
    if (readfile(shared.machine[1 - writer], TurnFile) !=
        std::string(1, turn) + "\n")
      stale++;
  }
  EXPECT_EQ(stale, 0);

  // Cutting, and a whole new file, also show at once on the other side.
  writefile(shared.served, ShipFile, zeros + "\n");
  ASSERT_TRUE(
      overwritegamefile(on(0, ShipFile).c_str(), zeros.data(), 100, true));
  EXPECT_EQ(readfile(shared.machine[1], ShipFile), zeros);
  EXPECT_EQ(readfile(shared.served, ShipFile), zeros);
  ASSERT_TRUE(replacegamefile(on(1, PlayerCountFile).c_str(), "3", 1));
  EXPECT_EQ(readfile(shared.machine[0], PlayerCountFile), "3");
  ASSERT_TRUE(replacegamefile(on(0, PlayerCountFile).c_str(), "4", 1));
  EXPECT_EQ(readfile(shared.machine[1], PlayerCountFile), "4");
}

// A reader on one machine, while the other machine keeps replacing the
// file, finds one content or the other, whole, every time.
TEST_F(OnSharedFolder, ReaderOnOneMachineNeverSeesHalfAReplacement) {
  const std::string first(100, '0');
  const std::string second = std::string(100, '1') + std::string(3000, '2');
  ASSERT_TRUE(
      replacegamefile(on(0, ShipFile).c_str(), first.data(), first.size()));
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    std::string path = on(0, ShipFile);
    for (int i = 0; i < 150; i++) {
      const std::string &text = i % 2 ? first : second;
      if (!replacegamefile(path.c_str(), text.data(), text.size()))
        _exit(1);
    }
    _exit(0);
  }
  int whole = 0, other = 0, status = 0;
  std::vector<char> buffer(8192);
  std::string path = on(1, ShipFile);
  while (waitpid(writer, &status, WNOHANG) == 0) {
    long got = readgamefile(path.c_str(), buffer.data(), buffer.size());
    std::string text(buffer.data(), got < 0 ? 0 : static_cast<size_t>(got));
    if (text == first || text == second)
      whole++;
    else
      other++;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(other, 0) << "torn or missing reads; whole ones: " << whole;
}

// Links, folders and FIFOs in the shared folder are refused on both
// machines, and nothing is written through a link.
TEST_F(OnSharedFolder, OnlyRegularFilesOnEitherMachine) {
  writefile(shared.served, "target.txt", "outside");
  ASSERT_EQ(symlink("target.txt", atserver("link.txt").c_str()), 0);
  ASSERT_EQ(mkdir(atserver("folder.txt").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(atserver("fifo.txt").c_str(), 0644), 0);
  alarm(60); // a FIFO opened the blocking way would never return
  for (int m = 0; m < 2; m++) {
    for (const char *name : {"link.txt", "folder.txt", "fifo.txt"}) {
      SCOPED_TRACE(on(m, name));
      std::string path = on(m, name);
      char buffer[8];
      FileProblem why = FileFine;
      EXPECT_EQ(readgamefile(path.c_str(), buffer, 8, &why), -1);
      EXPECT_EQ(why, FileOdd);
      EXPECT_FALSE(overwritegamefile(path.c_str(), "XX", 2, true));
      EXPECT_FALSE(replacegamefile(path.c_str(), "XX", 2));
      EXPECT_FALSE(createexclusive(path.c_str(), "XX", 2));
      EXPECT_TRUE(gamefileexists(path.c_str()));
    }
    FileProblem why = FileFine;
    char buffer[8];
    EXPECT_EQ(readgamefile(on(m, "none.txt").c_str(), buffer, 8, &why), -1);
    EXPECT_EQ(why, FileGone);
  }
  alarm(0);
  EXPECT_EQ(readfile(shared.served, "target.txt"), "outside");
  struct stat info;
  ASSERT_EQ(lstat(atserver("link.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A file whose age can be told and is five seconds at most (gamefileage
// tells -1 when it cannot tell an age).
::testing::AssertionResult young(const std::string &path) {
  long age = gamefileage(path.c_str());
  if (age >= 0 && age <= 5)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " is " << age << " s old";
}

// The age of a file is told by the server's clock, and a file made anew
// on one machine is young on the other at once.
TEST_F(OnSharedFolder, AgeByTheServersClockSeenFromBothMachines) {
  writefile(shared.served, LockFile, "x");
  for (int m = 0; m < 2; m++)
    EXPECT_TRUE(young(on(m, LockFile))) << m;
  struct timespec times[2];
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &times[0]), 0);
  times[0].tv_sec -= 100;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, atserver(LockFile).c_str(), times, 0), 0);
  for (int m = 0; m < 2; m++) {
    long age = gamefileage(on(m, LockFile).c_str());
    EXPECT_GE(age, 100) << m;
    EXPECT_LE(age, 105) << m;
  }
  // Machine 1 takes a new lock; machine 2 must not judge it by the old
  // file's time.
  ASSERT_TRUE(removegamefile(on(0, LockFile).c_str()));
  ASSERT_TRUE(createexclusive(on(0, LockFile).c_str(), "y", 1));
  EXPECT_TRUE(young(on(1, LockFile)));
  EXPECT_EQ(readfile(shared.machine[1], LockFile), "y");
}

} // namespace
