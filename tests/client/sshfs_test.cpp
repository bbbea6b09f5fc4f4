// Eight copies of `client` placing their ships at the same moment in one
// game folder seen by two machines over sshfs: four copies on each mount.
// The game lock holds there because the server decides each exclusive
// create for both mounts.
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "folder.h"
#include "placing.h"
#include "sharedfolder.h"

namespace {

SharedFolder shared;
std::string failure;
bool nofuse = false;
bool started = false;

class ClientOverSshfs : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    started = startsharedfolder(shared, failure, nofuse);
  }
  static void TearDownTestSuite() {
    if (started && !stopsharedfolder(shared))
      ADD_FAILURE() << "the shared folder did not stop";
  }
  void SetUp() override {
    if (nofuse)
      GTEST_SKIP() << failure;
    ASSERT_TRUE(started) << "the shared folder did not start:\n" << failure;
  }
  // A file that a copy removes while it (or another copy on the same
  // mount) has it open is kept by sshfs under a hidden name until the last
  // of them closes it, which the file system finishes a moment after the
  // copy's call has returned or the copy has ended: waits (five seconds at
  // most) until no such name is left. One that stays was removed in a way
  // that sshfs cannot clean up.
  static bool hiddengone() {
    for (int waited = 0; waited < 5000; waited += 10) {
      bool hidden = false;
      for (const std::string &name : listfolder(shared.served))
        hidden = hidden || name.rfind(".fuse_hidden", 0) == 0;
      if (!hidden)
        return true;
      poll(nullptr, 0, 10);
    }
    return false;
  }
  // Once every copy has let go of its files, the folder holds the five
  // game files and what newgame writes, nothing else: no lock, no clock
  // probe, no hidden copy of either.
  static void nothingleft() {
    EXPECT_TRUE(hiddengone()) << "a removed file is left under a hidden name";
    for (const std::string &name : listfolder(shared.served))
      EXPECT_TRUE(gamefoldername(name))
          << "left in the folder: " << name << " holding \""
          << readfile(shared.served, name) << "\"";
  }
  // Empties the folder on the server, for a new game.
  static void empty() {
    for (const std::string &name : listfolder(shared.served))
      unlink((shared.served + "/" + name).c_str());
  }
};

} // namespace

TEST_F(ClientOverSshfs, EightCopiesOnTwoMachinesLoseNoShip) {
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    empty();
    PlacingRound result = placeeight({shared.machine[0], shared.machine[1]},
                                     round % 2 == 1, -1, 0);
    ASSERT_TRUE(result.problem.empty()) << result.problem;
    EXPECT_EQ(readfile(shared.served, ShipFile),
              readfile(shared.machine[1], ShipFile));
    nothingleft();
  }
}

TEST_F(ClientOverSshfs, CopyKilledOnOneMachineLosesNoOtherShip) {
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    empty();
    PlacingRound result = placeeight({shared.machine[0], shared.machine[1]},
                                     round % 2 == 1, round, round * 5 % 9);
    ASSERT_TRUE(result.problem.empty()) << result.problem;
    // A lock that the killed copy held is broken at the next taking, as
    // any copy takes it; then nothing is left.
    settlelock(shared.machine[0]);
    nothingleft();
  }
}
