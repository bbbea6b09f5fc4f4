// Copies of `client` that place ships and bomb at the same moment, copies
// killed in the middle of a move, and the game lock that keeps them from
// writing over each other.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "folder.h"
#include "placing.h"

namespace {

const std::string zeros(100, '0');

typedef GameFolderTest ClientRace;

} // namespace

// Both copies have loaded the empty ship map and both want to write while
// the lock is held: once it is free, each adds its ships to the map as the
// other left it. A cell that both chose goes to the first; the second is
// asked for another.
TEST_F(ClientRace, PlacementsWaitingForTheLockKeepEachOther) {
  for (bool samecell : {false, true}) {
    SCOPED_TRACE(samecell ? "same third cell" : "different cells");
    fresh();
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
    std::unique_ptr<PtySession> p1 = startclient(folder);
    std::unique_ptr<PtySession> p2 = startclient(folder);
    for (PtySession *p : {p1.get(), p2.get()}) {
      ASSERT_TRUE(p->waitfor(IdPrompt));
      p->type(p == p1.get() ? "abc\n" : "xyz\n");
      ASSERT_TRUE(p->waitfor(PlacePrompt));
    }
    holdlock(folder);
    p1->type("0 0 0 1 5 5\n");
    p2->type(samecell ? "1 0 1 1 5 5\n" : "1 0 1 1 6 6\n");
    // Both tell that they wait for the lock.
    ASSERT_TRUE(p1->waitfor(LockWait));
    ASSERT_TRUE(p2->waitfor(LockWait));
    EXPECT_EQ(zeros, file(ShipFile));
    droplock(folder);

    int refused = 0;
    std::string expected =
        mapwith({{0, 0}, {0, 1}}, '1', mapwith({{1, 0}, {1, 1}}, '2'));
    for (PtySession *p : {p1.get(), p2.get()}) {
      int seen = p->waitforany({FirstWait, Retry});
      ASSERT_GE(seen, 0);
      if (seen == 1) {
        refused++;
        p->type("7 7\n");
        ASSERT_TRUE(p->waitfor(FirstWait));
        expected[77] = p == p1.get() ? '1' : '2';
        expected[55] = p == p1.get() ? '2' : '1';
      }
    }
    if (!samecell) {
      expected[55] = '1';
      expected[66] = '2';
    }
    EXPECT_EQ(samecell ? 1 : 0, refused);
    EXPECT_EQ(expected, file(ShipFile));
    EXPECT_EQ("<missing>", file(LockFile));
  }
}

// Eight copies place their ships at the same moment, round after round;
// every ship of every player is in the map afterwards. In half the rounds
// all eight want the same third cell, which only one can have.
TEST_F(ClientRace, EightCopiesPlacingAtOnceLoseNoShip) {
  for (int round = 0; round < 16; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    fresh();
    PlacingRound result = placeeight({folder}, round % 2 == 1, -1, 0);
    ASSERT_TRUE(result.problem.empty()) << result.problem;
  }
}

// In each round one copy is killed at another point of its placement,
// right after its n-th change to a file: the first round lets the whole
// placement happen and counts its changes, the later ones go through every
// n from 0 to that count. At whatever point it is stopped (before the
// lock, holding it, after writing) it leaves a whole map with all or none
// of its ships, and the other seven place theirs. Every one of these
// outcomes happens.
TEST_F(ClientRace, CopyKilledWhilePlacingLosesNoOtherShip) {
  int most = 0; // the changes of a whole placement
  int landed = 0;
  int holding = 0;
  int rounds = 16;
  for (int round = 0; round < rounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    fresh();
    int point =
        round == 0 ? std::numeric_limits<int>::max() : (round - 1) % (most + 1);
    PlacingRound result =
        placeeight({folder}, round % 2 == 1, round % 8, point);
    ASSERT_TRUE(result.problem.empty()) << result.problem;
    if (round == 0) {
      most = result.changes;
      rounds = std::max(rounds, most + 2);
    }
    landed += result.killedplaced;
    holding += result.killedholding;
  }
  std::cout << "the killed copy's ships were in the map in " << landed << " of "
            << rounds << " rounds (a whole placement makes " << most
            << " changes); it was killed holding the lock in " << holding
            << "\n";
  EXPECT_LT(0, landed) << "no copy was killed after writing its ships";
  EXPECT_LT(landed, rounds) << "no copy was killed before writing its ships";
  EXPECT_LT(0, holding) << "no copy was killed holding the lock";
}

// A copy killed while its move waits for the lock writes nothing; the
// player starts a new copy, and the game goes on for both players.
TEST_F(ClientRace, CopyKilledWhileBombingAndTheGameGoesOn) {
  for (bool whileplacing : {true, false}) {
    SCOPED_TRACE(whileplacing ? "placing" : "bombing");
    fresh();
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
    std::unique_ptr<PtySession> p2 = startclient(folder);
    ASSERT_TRUE(join(*p2, "xyz", "1 0 1 1 1 2"));
    std::unique_ptr<PtySession> p1 = startclient(folder);
    ASSERT_TRUE(p1->waitfor(IdPrompt));
    p1->type("abc\n");
    ASSERT_TRUE(p1->waitfor(PlacePrompt));
    std::string ships = mapwith({{1, 0}, {1, 1}, {1, 2}}, '2');
    if (!whileplacing) {
      p1->type("0 0 0 1 0 2\n");
      ASSERT_TRUE(p1->waitfor(BombPrompt));
      ships = mapwith({{0, 0}, {0, 1}, {0, 2}}, '1', ships);
    }
    holdlock(folder);
    p1->type(whileplacing ? "0 0 0 1 0 2\n" : "1 1\n");
    ASSERT_TRUE(p1->waitfor(LockWait));
    kill(p1->pid(), SIGKILL);
    EXPECT_EQ(128 + SIGKILL, finish(*p1));
    droplock(folder);
    EXPECT_EQ(ships, file(ShipFile));
    EXPECT_EQ(zeros, file(HitFile));
    EXPECT_EQ("1", file(TurnFile));

    // Player 1 comes back with a new copy: it places its ships when the
    // killed copy placed none, and rejoins with them when it had.
    p1 = startclient(folder);
    if (whileplacing) {
      ASSERT_TRUE(join(*p1, "abc", "3 3 3 4 3 5"));
    } else {
      ASSERT_TRUE(rejoin(*p1, "abc")) << p1->output();
    }
    EXPECT_EQ(3, countof(file(ShipFile), "1"));
    ASSERT_TRUE(bomb(*p1, 1, 1));
    wake(*p2);
    int column = whileplacing ? 4 : 1;
    ASSERT_TRUE(bomb(*p2, whileplacing ? 3 : 0, column));
    wake(*p1);
    ASSERT_TRUE(p1->waitfor(BombPrompt));
    EXPECT_EQ(
        mapwith({{1, 1}}, '2', mapwith({{whileplacing ? 3 : 0, column}}, '1')),
        file(HitFile));
    EXPECT_EQ("1", file(TurnFile));
  }
}

// The lock of a copy that died on this machine is removed at once.
TEST_F(ClientRace, LockOfADeadCopyIsRemoved) {
  ASSERT_EQ(0, runnewgame(folder, {"abc"}));
  std::unique_ptr<PtySession> dead = startclient(folder);
  ASSERT_TRUE(dead->waitfor(IdPrompt));
  long pid = dead->pid();
  kill(dead->pid(), SIGKILL);
  finish(*dead);
  std::string holder = lockholder(pid, "7-7");
  writefile(folder, LockFile, holder + "\n");
  std::unique_ptr<PtySession> p1 = startclient(folder);
  ASSERT_TRUE(join(*p1, "abc", "0 0 0 1 0 2"));
  EXPECT_NE(std::string::npos,
            p1->output().find(LockRemoved + " (" +
                              holder.substr(0, holder.rfind(' ')) + ")"));
  EXPECT_EQ(0, countof(p1->output(), LockWait));
  EXPECT_EQ(mapwith({{0, 0}, {0, 1}, {0, 2}}, '1'), file(ShipFile));
}

// A lock that cannot be had (here one that names a live process on this
// machine, the test itself, which is never taken for a stale lock however
// old it is): after half a minute the copy says so, naming the holder and
// what to look at, and ends with status 2, having written nothing. It
// does not say to remove the lock: its holder runs.
TEST_F(ClientRace, LockNeverHadEndsTheCopy) {
  ASSERT_EQ(0, runnewgame(folder, {"abc"}));
  std::unique_ptr<PtySession> p1 = startclient(folder);
  ASSERT_TRUE(p1->waitfor(IdPrompt));
  std::string held = lockholder(getpid(), "1-1") + "\n";
  writefile(folder, LockFile, held);
  struct timespec old[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, (folder + "/" + LockFile).c_str(), old, 0));
  p1->type("abc\n");
  ASSERT_TRUE(p1->waitfor(LockWait));
  std::string holder = held.substr(0, held.find(' ', held.find(' ') + 1));
  ASSERT_TRUE(p1->waitfor("client: game.lock could not be had for 30 seconds: "
                          "it is held by a copy still running on this "
                          "machine (" +
                              holder +
                              "); see whether that copy is stopped; the "
                              "game cannot go on\n",
                          45000))
      << p1->output();
  EXPECT_EQ(std::string::npos, p1->output().find("remove it"));
  EXPECT_EQ(2, finish(*p1));
  EXPECT_EQ(zeros, file(ShipFile));
  EXPECT_EQ(held, file(LockFile));
}

// A lock that names nobody because it cannot be read (its permissions keep
// a copy of another user out): the copy waits for it as for any lock, and
// after its half minute (its clocks moved through it) says that the lock
// cannot be read, so that its holder is not known, rather than naming a
// holder; it ends with status 2, having written nothing.
TEST_F(ClientRace, UnreadableLockIsToldAsSuch) {
  ASSERT_EQ(0, runnewgame(folder, {"abc"}));
  writefile(folder, LockFile, "elsewhere 4242 1-1 -\n");
  ASSERT_EQ(0, chmod((folder + "/" + LockFile).c_str(), 0));
  PtyOptions options;
  options.faketime = false;
  options.sleepable = true;
  options.nooverride = true;
  std::unique_ptr<PtySession> p1 = startin(folder, "client", {}, options);
  ASSERT_TRUE(p1->waitfor(IdPrompt));
  p1->type("abc\n");
  ASSERT_TRUE(p1->waitfor(LockWait)) << p1->output();
  ASSERT_TRUE(moveclocks(p1->pid(), 30, false))
      << "the copy's clocks cannot be moved (ptrace)";
  EXPECT_TRUE(p1->waitfor("client: game.lock could not be had for 30 seconds: "
                          "it cannot be read (its permissions, or an I/O "
                          "error), so its holder is not known; see which copy "
                          "of client in this folder holds it; the game cannot "
                          "go on\n"))
      << p1->output();
  EXPECT_EQ(2, finish(*p1));
  EXPECT_EQ(zeros, file(ShipFile));
}
