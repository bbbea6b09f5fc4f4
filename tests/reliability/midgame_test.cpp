// What can happen to a game folder while a game runs in it: a new game set
// up over it, a disk that fills up, a turn file that some other program
// changes to a number that no player has. Every copy either goes on once
// the folder allows it, or ends with one line and writes nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

const std::string Replaced = "client: a new game was set up in this folder; "
                             "this copy's game is over, and it wrote nothing "
                             "into the new one\n";
const std::string DiskFull = "client: the disk that holds this folder is "
                             "full; waiting until space is freed...\n";

class MidGame : public ::testing::Test {
protected:
  void SetUp() override {
    folder = makefolder();
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    if (mounted)
      umount2(folder.c_str(), MNT_DETACH);
    removefolder(folder);
  }
  // Two players, abc with ships in row 0 and xyz in row 1; abc has the turn.
  void twoplayers(std::unique_ptr<PtySession> &p1,
                  std::unique_ptr<PtySession> &p2) {
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
    p1 = startin(folder, "client");
    ASSERT_TRUE(join(*p1, "abc", "0 0 0 1 0 2"));
    p2 = startin(folder, "client");
    ASSERT_TRUE(join(*p2, "xyz", "1 0 1 1 1 2"));
  }
  // Ends with exit status 2 after the one line `line`.
  void endswith(PtySession &copy, const std::string &line) {
    EXPECT_TRUE(copy.waitforend()) << "the copy is stuck";
    EXPECT_EQ(2, copy.wait());
    EXPECT_NE(std::string::npos, ("\n" + copy.output()).find("\n" + line))
        << copy.output();
    EXPECT_EQ(1, countof(copy.output(), "client: ")) << copy.output();
  }
  std::string folder;
  bool mounted = false;
};

// newgame --force while two copies play: the one at its bombing prompt and
// the one waiting for its turn both end at their next look, with one line,
// and the new game's files stay exactly as newgame wrote them.
TEST_F(MidGame, NewGameOverARunningGameEndsTheOldCopies) {
  std::unique_ptr<PtySession> p1, p2;
  twoplayers(p1, p2);
  ASSERT_TRUE(p1->waitfor(BombPrompt));
  // A third copy signed in to the old game, choosing its ships.
  ASSERT_EQ(0, runnewgame(folder, {"--force", "abc", "xyz", "pqr"}));
  std::unique_ptr<PtySession> p3 = startin(folder, "client");
  ASSERT_TRUE(p3->waitfor(IdPrompt));
  p3->type("pqr\n");
  ASSERT_TRUE(p3->waitfor(PlacePrompt));

  std::string shown;
  ASSERT_EQ(0, runnewgame(folder, {"--force", "stu", "vwx"}, &shown));
  EXPECT_NE(std::string::npos,
            shown.find("newgame: warning: the game in this folder was played"))
      << shown;
  FolderState fresh = folderstate(folder);
  EXPECT_EQ("stuvwx", fresh[PlayerListFile]);

  p1->type(cell(1, 0));
  endswith(*p1, Replaced);
  wake(*p2);
  endswith(*p2, Replaced);
  p3->type("5 5 6 6 7 7\n");
  endswith(*p3, Replaced);
  EXPECT_EQ(fresh, folderstate(folder)) << "a copy of the old game wrote";
}

// A turn file changed before the first bomb to a number that the game
// cannot keep: every copy that looks at it ends with one line, and none
// writes.
TEST_F(MidGame, TurnOutOfRangeEndsEveryCopyThatLooks) {
  struct Case {
    std::string turn;
    std::string told;
  };
  const std::string range = "client: chance.txt must hold a turn number from "
                            "1 to the number of players; the game cannot go "
                            "on\n";
  const std::string digit = "client: chance.txt must begin with the turn "
                            "number as one digit; the game cannot go on\n";
  const std::vector<Case> cases = {
      {"0", range}, {"9", range}, {"3", range}, {" 1", digit}, {"01", digit}};
  for (const Case &c : cases) {
    SCOPED_TRACE("chance.txt holding \"" + c.turn + "\"");
    removefolder(folder);
    folder = makefolder();
    std::unique_ptr<PtySession> p1, p2;
    twoplayers(p1, p2);
    writefile(folder, TurnFile, c.turn);
    FolderState before = folderstate(folder);
    p1->type(cell(5, 5));
    endswith(*p1, c.told);
    wake(*p2);
    endswith(*p2, c.told);
    EXPECT_EQ(before, folderstate(folder));
  }
}

// Once a bomb is recorded, the turn is the record's: chance.txt changed by
// hand (or set back by a write that landed late) changes nothing, and the
// next bomb writes the turn into it again.
TEST_F(MidGame, TheRecordOfTheBombsKeepsTheTurn) {
  std::unique_ptr<PtySession> p1, p2;
  twoplayers(p1, p2);
  ASSERT_TRUE(bomb(*p1, 5, 5));
  for (const char *turn : {"1", "9", "01"}) {
    writefile(folder, TurnFile, turn);
    wake(*p1);
  }
  wake(*p2);
  ASSERT_TRUE(bomb(*p2, 6, 6)) << p2->output();
  EXPECT_EQ("11", readfile(folder, TurnFile));
  EXPECT_EQ("1-55-9-2\n2-66-9-1\n", bomblines(readfile(folder, MovesFile)));
  wake(*p1);
  ASSERT_TRUE(bomb(*p1, 7, 7)) << p1->output();
  EXPECT_EQ("21", readfile(folder, TurnFile));
}

// The start check refuses a turn file that passing the turn would spoil.
TEST_F(MidGame, TurnNotAtTheStartIsRefusedBeforeTheGame) {
  for (const std::string turn : {" 1", "01", "+1", "\n1"}) {
    SCOPED_TRACE("chance.txt holding \"" + turn + "\"");
    ASSERT_EQ(0, runnewgame(folder, {"--force", "abc", "xyz"}));
    writefile(folder, TurnFile, turn);
    std::unique_ptr<PtySession> copy = startin(folder, "client");
    endswith(*copy, "client: chance.txt must begin with the turn number as "
                    "one digit; newgame sets up a game in this folder\n");
    EXPECT_EQ(turn, readfile(folder, TurnFile));
  }
}

// The game folder removed while two copies play: the next look of each
// tells that the folder has gone, not that the folder may not be written.
TEST_F(MidGame, RemovedFolderIsToldAsGone) {
  std::unique_ptr<PtySession> p1, p2;
  twoplayers(p1, p2);
  ASSERT_TRUE(bomb(*p1, 5, 5));
  removefolder(folder);
  ASSERT_NE(0, access(folder.c_str(), F_OK));
  const std::string gone = "client: the game folder is gone (removed or "
                           "renamed); the game cannot go on\n";
  wake(*p1);
  endswith(*p1, gone);
  wake(*p2);
  endswith(*p2, gone);
}

// Fills the file system that holds `folder` with one file; true when a
// write then fails for want of space.
bool filldisk(const std::string &folder) {
  std::string path = folder + "/filler";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0)
    return false;
  std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  bool full = errno == ENOSPC;
  close(fd);
  return full;
}

// Found asleep in the kernel's sleep call, not running: a copy that waits
// for space sleeps between its tries. Looked at until seen so (a look may
// fall on a try, or on the line being written), for at most a few seconds
// of the copy's quiet.
bool asleep(PtySession &copy) {
  for (int look = 0; look < 100; look++) {
    ProcessLook now = lookat(copy.pid());
    if (now.known && now.state == 'S' &&
        (now.syscall == SYS_clock_nanosleep || now.syscall == SYS_nanosleep))
      return true;
    copy.waitquiet(20, 50);
  }
  return false;
}

// Found asleep waiting for a key (in a read or a poll of its terminal),
// not in the sleep of a copy that waits for space. Looked at as `asleep`.
bool atkeywait(PtySession &copy) {
  for (int look = 0; look < 100; look++) {
    ProcessLook now = lookat(copy.pid());
    if (now.known && now.state == 'S' &&
        (now.syscall == SYS_read || now.syscall == SYS_poll ||
         now.syscall == SYS_ppoll || now.syscall == SYS_pselect6))
      return true;
    copy.waitquiet(20, 50);
  }
  return false;
}

// A full disk while two copies play, on a small file system of the test's
// own: the copy that bombs says once that the disk is full and sleeps
// between tries; the copy that looks at its turn writes nothing for a look,
// so it needs no space and goes on waiting for a key, saying nothing of
// the disk. Once space is freed the move is made whole.
TEST_F(MidGame, FullDiskIsWaitedOutAndNothingIsLost) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting a small file system needs the superuser";
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace of its own here: "
                 << std::strerror(errno);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
  mounted = true;

  std::unique_ptr<PtySession> p1, p2;
  twoplayers(p1, p2);
  ASSERT_TRUE(p1->waitfor(BombPrompt));
  ASSERT_TRUE(filldisk(folder));
  FolderState full = folderstate(folder);

  p1->type(cell(1, 1));
  ASSERT_TRUE(p1->waitfor(DiskFull)) << p1->output();
  wake(*p2);
  EXPECT_TRUE(asleep(*p1));
  EXPECT_TRUE(atkeywait(*p2)) << p2->output();
  EXPECT_EQ(full, folderstate(folder)) << "written on a full disk";
  // A set-up on the full disk changes nothing and says why.
  std::string shown;
  EXPECT_EQ(1, runnewgame(folder, {"--force", "pqr"}, &shown));
  EXPECT_NE(std::string::npos,
            shown.find("in this folder: the disk is full; nothing changed"))
      << shown;
  EXPECT_EQ(full, folderstate(folder)) << "set up on a full disk";

  ASSERT_EQ(0, unlink((folder + "/filler").c_str()));
  ASSERT_TRUE(p1->waitfor(Waiting)) << p1->output();
  // Player 2's look may have come before the move or after it: one more
  // key press, and its turn shows.
  wake(*p2);
  ASSERT_TRUE(p2->waitfor(BombPrompt)) << p2->output();
  EXPECT_EQ(1, countof(p1->output(), DiskFull));
  EXPECT_EQ(0, countof(p2->output(), DiskFull));
  EXPECT_EQ(mapwith({{1, 1}}, '2'), readfile(folder, HitFile));
  EXPECT_EQ("2", readfile(folder, TurnFile));
  EXPECT_EQ("", layoutfault(folder));
}

} // namespace
