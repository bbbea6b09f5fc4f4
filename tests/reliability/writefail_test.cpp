// Writes that fail: a folder that may not be written, game files that may
// not be written, a file size limit reached. The copy of `client` that
// meets one says which file and ends (status 2) at once, and no game file
// is left cut short or half written: a write that fails before the move's
// journal changes nothing; one that fails after it takes nothing back, and
// the lock stays with the journal, from which the next copy that can write
// makes the move whole.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "harness.h"

namespace {

struct WriteFault {
  std::string name;
  mode_t foldermode;                      // 0 leaves it as it is
  std::vector<std::string> readonlyfiles; // made read-only
  long long sizelimit;                    // bytes; -1 for none
  bool atbombing;   // the fault is met at the first bomb, not at placement
  std::string told; // the one line the copy writes
  bool injournal;   // met after the journal: the lock keeps it
};

const std::vector<WriteFault> Faults = {
    {"folder read-only",
     0555,
     {},
     -1,
     false,
     "client: game.lock could not be made: this folder may not be written "
     "to (permissions); the game cannot go on",
     false},
    {"folder and files read-only", 0555,
     std::vector<std::string>(std::begin(GameFileNames),
                              std::end(GameFileNames)),
     -1, false,
     "client: game.lock could not be made: this folder may not be written "
     "to (permissions); the game cannot go on",
     false},
    {"no file may grow (ulimit -f 0)",
     0,
     {},
     0,
     false,
     "client: game.lock could not be made: this folder cannot be written "
     "to; the game cannot go on",
     false},
    {"the lock fits, a map does not",
     0,
     {},
     99,
     false,
     "client: mat.txt could not be written; the game cannot go on",
     true},
    {"ship map read-only",
     0,
     {ShipFile},
     -1,
     false,
     "client: mat.txt may not be opened or written (permissions); the game "
     "cannot go on",
     false},
    {"bomb map read-only",
     0,
     {HitFile},
     -1,
     true,
     "client: hit.txt may not be opened or written (permissions); the game "
     "cannot go on",
     false},
    {"turn read-only",
     0,
     {TurnFile},
     -1,
     true,
     "client: chance.txt may not be opened or written (permissions); the game "
     "cannot go on",
     false},
};

void PrintTo(const WriteFault &fault, std::ostream *out) { *out << fault.name; }

class WriteFailure : public ::testing::TestWithParam<WriteFault> {
protected:
  void SetUp() override { folder = makefolder(); }
  void TearDown() override {
    chmod(folder.c_str(), 0700);
    removefolder(folder);
  }
  std::string folder;
};

TEST_P(WriteFailure, ToldAtOnceAndNothingHalfWritten) {
  const WriteFault &fault = GetParam();
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  for (const std::string &name : fault.readonlyfiles) {
    ASSERT_EQ(0, chmod((folder + "/" + name).c_str(), 0444));
  }
  if (fault.foldermode) {
    ASSERT_EQ(0, chmod(folder.c_str(), fault.foldermode));
  }
  FolderState before = folderstate(folder);

  PtyOptions options;
  options.nooverride = true;
  options.filesizelimit = fault.sizelimit;
  std::unique_ptr<PtySession> copy = startin(folder, "client", {}, options);
  ASSERT_TRUE(copy->waitfor(IdPrompt));
  copy->type("abc\n");
  // Placement begins by loading the maps under the game lock, so a lock
  // that cannot be made is told before the placement prompt.
  int seen = copy->waitforany({PlacePrompt, "client: "});
  ASSERT_LE(0, seen) << copy->output();
  // A ship in the last cell, so that a map cut short would lose it.
  if (seen == 0)
    copy->type("0 0 5 5 9 9\n");
  FolderState placed = before;
  if (fault.atbombing) {
    ASSERT_TRUE(copy->waitfor(BombPrompt)) << copy->output();
    placed = folderstate(folder);
    copy->type(cell(4, 4));
  }
  ASSERT_TRUE(copy->waitforend()) << "the copy is stuck";
  EXPECT_EQ(2, copy->wait());
  EXPECT_NE(std::string::npos, copy->output().find("\n" + fault.told + "\n"))
      << copy->output();
  chmod(folder.c_str(), 0700);
  for (const std::string &name : fault.readonlyfiles)
    chmod((folder + "/" + name).c_str(), 0644);
  EXPECT_EQ("", layoutfault(folder));
  if (!fault.injournal) {
    EXPECT_EQ(placed, folderstate(folder)) << "a game file changed";
    return;
  }
  // The ship in the last cell could not be written, and nothing was taken
  // back: the lock holds the placing's journal, and the next copy (here
  // the other player's, which may write) makes it whole as it signs in.
  EXPECT_NE(std::string::npos, readfile(folder, LockFile).find("\nredo "))
      << readfile(folder, LockFile);
  std::unique_ptr<PtySession> other = startin(folder, "client", {});
  ASSERT_TRUE(other->waitfor(IdPrompt));
  other->type("xyz\n");
  ASSERT_TRUE(other->waitfor(PlacePrompt)) << other->output();
  EXPECT_EQ(mapwith({{0, 0}, {5, 5}, {9, 9}}, '1'), readfile(folder, ShipFile));
  for (const std::string &name : listfolder(folder))
    EXPECT_TRUE(gamefoldername(name)) << "left in the folder: " << name;
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFailure, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<WriteFault> &info) {
                           std::string name;
                           for (char c : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c))
                                         ? c
                                         : '_';
                           return name;
                         });

// A folder with the sticky bit (as /tmp), where one account may neither
// rename nor remove another's files: a game set up by one account is told
// at once to another's copy and newgame, status 2, nothing written; the
// account alone in it plays as in any folder.
TEST(StickyFolder, AnotherAccountIsToldAtOnce) {
  if (geteuid() != 0)
    GTEST_SKIP() << "two accounts need root here";
  std::string folder = makefolder();
  ASSERT_EQ(0, chmod(folder.c_str(), 01777));
  auto as = [&](int account, const std::string &program) {
    return "cd '" + folder + "' && setpriv --reuid=" + std::to_string(account) +
           " --regid=" + std::to_string(account) + " --clear-groups " +
           programpath(program);
  };
  ASSERT_EQ(
      0, std::system((as(60001, "newgame") + " abc xyz >/dev/null").c_str()));
  FolderState before = folderstate(folder);
  const std::string told =
      ": the folder has the sticky bit, so this account cannot replace the "
      "other players' files; make a group folder (chmod 2775) without it";
  PtyOptions options;
  options.workdir = folder;
  options.faketime = false;
  options.args = {"-c", as(60002, "client")};
  PtySession other("/bin/sh", options);
  ASSERT_TRUE(other.waitforend()) << other.output();
  EXPECT_EQ(2, other.wait());
  EXPECT_NE(std::string::npos, other.output().find("client" + told))
      << other.output();
  EXPECT_EQ(
      512,
      std::system(
          (as(60002, "newgame") + " --force pqr stu 2>/dev/null").c_str()));
  EXPECT_EQ(before, folderstate(folder)) << "a game file changed";
  options.args = {"-c", as(60001, "client")};
  PtySession owner("/bin/sh", options);
  EXPECT_TRUE(owner.waitfor(IdPrompt)) << owner.output();
  chmod(folder.c_str(), 0700);
  removefolder(folder);
}

} // namespace
