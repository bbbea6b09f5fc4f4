// The game on a folder shared over SMB, seen by two machines: a Samba
// server of the test's own on 127.0.0.1 and two smbnetfs mounts of its
// share (tests/network/smb-folder.sh). There an open file can be neither
// removed nor renamed, and a reader on one mount may find a file missing
// for a moment while the other renames it into place (docs/RELIABILITY.md,
// the kinds of folder). The set-up, a game played to its end across the two
// mounts, and what is left in the folder after each.
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

#include "folder.h"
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
      left.clear();
      for (const std::string &name : listfolder(shared.served))
        if (!gamefoldername(name))
          left.push_back(name);
      if (left.empty())
        break;
      poll(nullptr, 0, 10);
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
