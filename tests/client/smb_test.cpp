// The game on a folder shared over SMB, seen by two machines: a Samba
// server of the test's own on 127.0.0.1 and two smbnetfs mounts of its
// share (tests/network/smb-folder.sh). There an open file can be neither
// removed nor renamed, and a reader on one mount may find a file missing
// for a moment while the other renames it into place (docs/RELIABILITY.md,
// the kinds of folder). The set-up, a game played to its end across the two
// mounts, and what is left in the folder after each. Where a create that
// must be exclusive is not (the FUSE client looks a name up, then makes
// it), the lock is made inside a gate folder, which the server makes
// exclusively: eight copies placing at once lose no ship.
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <vector>

#include "folder.h"
#include "placing.h"
#include "sharedfolder.h"

namespace {

SharedFolder shared;
std::string failure;
bool unavailable = false;
bool started = false;

class ClientOverSmb : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    started = startsharedfolder(shared, failure, unavailable, ShareSmb);
  }
  static void TearDownTestSuite() {
    if (started && !stopsharedfolder(shared))
      ADD_FAILURE() << "the shared folder did not stop";
  }
  void SetUp() override {
    if (unavailable)
      GTEST_SKIP() << "no SMB folder on this machine (Samba, smbnetfs and "
                      "/dev/fuse are needed):\n"
                   << failure;
    ASSERT_TRUE(started) << "the shared folder did not start:\n" << failure;
    for (const std::string &name : listfolder(shared.served))
      unlink((shared.served + "/" + name).c_str());
  }
  // The game files and what newgame writes, nothing else: no lock, no
  // breaking mark, no staged file, no clock probe. A removal reaches the
  // server a moment after its call has returned: waits five seconds at
  // most for the folder to hold only these.
  static std::vector<std::string> leftover() {
    std::vector<std::string> left;
    for (int waited = 0; waited <= 5000; waited += 10) {
      left = notofthegame();
      if (left.empty())
        break;
      poll(nullptr, 0, 10);
    }
    return left;
  }
  // What the served folder holds now besides the game files.
  static std::vector<std::string> notofthegame() {
    std::vector<std::string> left;
    for (const std::string &name : listfolder(shared.served))
      if (!gamefoldername(name))
        left.push_back(name);
    return left;
  }
  // The round's copies end killed, as they wait for their turn, and a
  // create that a killed copy had sent may still be queued in the FUSE
  // client and land on the server after its death (a clock probe, under a
  // load). What a copy that ended left is removed by the next copy that
  // ends, or takes the lock, on that machine (clearlockleftovers): the
  // test does that, as a copy would, until nothing is left; five seconds
  // at most.
  static std::vector<std::string> leftoverofthekilled() {
    std::vector<std::string> left;
    for (int waited = 0; waited <= 5000; waited += 100) {
      settlelock(shared.machine[0]);
      left = notofthegame();
      if (left.empty())
        break;
      poll(nullptr, 0, 100);
    }
    return left;
  }
};

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += name + " ";
  return text;
}

} // namespace

// newgame on one machine, then newgame --force on the other over it: each
// ends at once (no wait for a lock that nobody holds), and leaves the five
// files and the game's identity only.
TEST_F(ClientOverSmb, SetUpAndSetUpAgainLeaveNothing) {
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string shown;
    ASSERT_EQ(0,
              runnewgame(shared.machine[round % 2],
                         round == 0 ? std::vector<std::string>{"abc", "xyz"}
                                    : std::vector<std::string>{"--force", "abc",
                                                               "xyz", "pqr"},
                         &shown))
        << shown;
    EXPECT_EQ(std::string::npos, shown.find("waiting")) << shown;
    EXPECT_EQ("", joined(leftover()));
    EXPECT_EQ(
        round == 0 ? "2" : "3",
        readfile(shared.machine[1 - round % 2], PlayerCountFile).substr(0, 1));
  }
}

// Two players, one on each machine, play to the end: player 1 sinks the
// three ships of player 2, who misses in between. Both copies end with
// status 0 and nothing more is bombed, the maps are the same from both
// mounts, and nothing is left.
TEST_F(ClientOverSmb, GameOfTwoMachinesToItsEnd) {
  ASSERT_EQ(0, runnewgame(shared.machine[0], {"abc", "xyz"}));
  std::unique_ptr<PtySession> p1 = startclient(shared.machine[0]);
  std::unique_ptr<PtySession> p2 = startclient(shared.machine[1]);
  ASSERT_TRUE(join(*p1, "abc", "0 0 0 1 0 2")) << p1->output();
  ASSERT_TRUE(join(*p2, "xyz", "1 0 1 1 1 2")) << p2->output();
  for (int round = 0; round < 3; round++) {
    if (round > 0)
      wake(*p1);
    ASSERT_TRUE(bomb(*p1, 1, round)) << p1->output();
    if (round == 2)
      break;
    wake(*p2);
    ASSERT_TRUE(bomb(*p2, 5, round)) << p2->output();
  }
  EXPECT_EQ(0, finish(*p1)) << p1->output();
  // The game is over: player 2's copy, on the other machine, ends at its
  // next look without a bombing prompt, though the turn is its own.
  p2->skip();
  wake(*p2);
  EXPECT_EQ(0, finish(*p2)) << p2->output();
  EXPECT_EQ(0, countof(p2->sincemark(), BombPrompt));
  EXPECT_NE(std::string::npos,
            p2->sincemark().find("the game is over: player 2 (xyz) is out"));
  std::string hits = readfile(shared.served, HitFile);
  EXPECT_EQ(hits, readfile(shared.machine[0], HitFile));
  EXPECT_EQ(hits, readfile(shared.machine[1], HitFile));
  ASSERT_EQ(100u, hits.size());
  EXPECT_EQ("222", hits.substr(10, 3));
  EXPECT_EQ("99", hits.substr(50, 2));
  EXPECT_EQ(std::string::npos, p1->output().find(LockWait)) << p1->output();
  EXPECT_EQ("", joined(leftover()));
}

// Eight copies, four on each machine, all typing their ships at the same
// moment, round after round, some rounds onto one common cell: every
// player's ships are on the map (placeeight checks it), both mounts read
// the same map, and nothing is left.
TEST_F(ClientOverSmb, EightCopiesOnTwoMachinesLoseNoShip) {
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const std::string &name : listfolder(shared.served))
      unlink((shared.served + "/" + name).c_str());
    PlacingRound result = placeeight({shared.machine[0], shared.machine[1]},
                                     round % 2 == 1, -1, 0);
    ASSERT_TRUE(result.problem.empty()) << result.problem;
    EXPECT_EQ(readfile(shared.machine[0], ShipFile),
              readfile(shared.machine[1], ShipFile));
    EXPECT_EQ("", joined(leftoverofthekilled()));
  }
}

// A copy on the second machine, under another host name, dies holding the
// lock with its name in it, just before its placing's journal. A copy on
// the first machine then signs in: it waits while the lock is young, breaks
// it once it is ten seconds old by the server's clock (no longer than a
// few seconds past that), places its ships, and nothing of either copy is
// left.
TEST_F(ClientOverSmb, HolderDeadElsewhereHasItsLockBroken) {
  if (!elsewherepossible())
    GTEST_SKIP() << "unshare --uts is not permitted here (it needs root), so "
                    "no copy can run under another host name";
  ASSERT_EQ(0, runnewgame(shared.machine[0], {"abc", "xyz"}));
  std::unique_ptr<PtySession> dead = startelsewhere(shared.machine[1]);
  ASSERT_TRUE(dead->waitfor(IdPrompt)) << dead->output();
  dead->type("xyz\n");
  ASSERT_TRUE(dead->waitfor(PlacePrompt)) << dead->output();
  ASSERT_TRUE(dead->follow()) << "the copy cannot be followed (ptrace)";
  dead->type("5 5 6 6 7 7\n");
  // Its second write into the lock: the journal, after its line.
  ASSERT_EQ(1, dead->stopatwrite(2, [](const FollowedWrite &write) {
    return write.file == LockFile;
  })) << dead->output();
  kill(dead->pid(), SIGKILL);
  dead->wait();
  std::string held = readfile(shared.served, LockFile);
  ASSERT_EQ(0u, held.find("another-machine ")) << held;

  // On its true clocks: its wait for the lock is one of seconds.
  auto start = std::chrono::steady_clock::now();
  PtyOptions options;
  options.faketime = false;
  std::unique_ptr<PtySession> p1 =
      startin(shared.machine[0], "client", {}, options);
  ASSERT_TRUE(p1->waitfor(IdPrompt)) << p1->output();
  p1->type("abc\n");
  // Its sign-in takes the lock.
  ASSERT_TRUE(p1->waitfor(PlacePrompt, 30000)) << p1->output();
  long waited =
      static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
  EXPECT_NE(std::string::npos,
            p1->output().find("removed the lock game.lock of a copy that "
                              "stopped (another-machine "))
      << p1->output();
  EXPECT_LT(waited, 16000) << p1->output();
  p1->type("0 0 0 1 0 2\n");
  ASSERT_TRUE(p1->waitfor(FirstWait)) << p1->output();
  EXPECT_EQ(mapwith({{0, 0}, {0, 1}, {0, 2}}, '1'),
            readfile(shared.machine[1], ShipFile));
  p1.reset();
  EXPECT_EQ("", joined(leftover()));
}
