// A hostile game folder: symbolic links in place of game files (to a file
// outside the folder, or to nothing), a FIFO, a folder, the game lock made
// one of these, and game files of gigabytes. Nothing is ever written
// anywhere but a regular game file, nothing hangs, and one line says what
// is wrong.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

enum Hostile { LinkOut, DanglingLink, Fifo, Folder };

const char *const HostileNames[] = {"link outside", "dangling link", "FIFO",
                                    "folder"};

struct Place {
  std::string file;
  Hostile kind;
  std::string when; // "start", "bombing", "waiting"
};

void PrintTo(const Place &place, std::ostream *out) {
  *out << place.file << " as " << HostileNames[place.kind] << " at "
       << place.when;
}

std::string testname(const ::testing::TestParamInfo<Place> &info) {
  std::string name = info.param.file + "_" + HostileNames[info.param.kind] +
                     "_" + info.param.when;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

std::vector<Place> places() {
  std::vector<Place> all;
  for (const std::string file : GameFileNames)
    for (Hostile kind : {LinkOut, DanglingLink, Fifo, Folder})
      all.push_back({file, kind, "start"});
  for (const char *file : {ShipFile, HitFile, TurnFile})
    for (Hostile kind : {LinkOut, DanglingLink, Fifo, Folder})
      all.push_back({file, kind, "bombing"});
  for (Hostile kind : {LinkOut, Fifo})
    all.push_back({TurnFile, kind, "waiting"});
  return all;
}

class HostileFolder : public ::testing::TestWithParam<Place> {
protected:
  void SetUp() override {
    folder = makefolder();
    outside = makefolder();
    writefile(outside, "victim.txt", "not a game file\n");
  }
  void TearDown() override {
    removefolder(folder);
    removefolder(outside);
  }

  // Puts the hostile thing in place of `name`.
  void plant(const std::string &name, Hostile kind) {
    std::string path = folder + "/" + name;
    ASSERT_EQ(0, unlink(path.c_str()));
    if (kind == LinkOut) {
      ASSERT_EQ(0, symlink((outside + "/victim.txt").c_str(), path.c_str()));
    } else if (kind == DanglingLink) {
      ASSERT_EQ(0, symlink((outside + "/none.txt").c_str(), path.c_str()));
    } else if (kind == Fifo) {
      ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
    } else {
      ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    }
  }

  // Nothing outside was written or made.
  void outsideuntouched() {
    FolderState expected = {{"victim.txt", "not a game file\n"}};
    EXPECT_EQ(expected, folderstate(outside));
  }

  std::string folder;
  std::string outside;
};

TEST_P(HostileFolder, RefusedWithOneLineAndNothingWrittenThrough) {
  const Place &place = GetParam();
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  std::string told;
  FolderState before;
  std::unique_ptr<PtySession> copy;
  if (place.when == "start") {
    ASSERT_NO_FATAL_FAILURE(plant(place.file, place.kind));
    before = folderstate(folder);
    copy = startin(folder, "client");
    told = "client: " + place.file +
           " is not a regular file; newgame sets up a game in this folder\n";
  } else {
    bool bombing = place.when == "bombing";
    copy = startin(folder, "client");
    ASSERT_TRUE(join(*copy, bombing ? "abc" : "xyz", "1 1 2 2 3 3"));
    if (bombing) {
      ASSERT_TRUE(copy->waitfor(BombPrompt));
    }
    ASSERT_NO_FATAL_FAILURE(plant(place.file, place.kind));
    before = folderstate(folder);
    copy->type(bombing ? cell(5, 5) : " ");
    told = "\nclient: " + place.file +
           " is not a regular file; the game cannot go on\n";
  }
  ASSERT_TRUE(copy->waitforend()) << "the copy hangs: " << copy->output();
  EXPECT_EQ(2, copy->wait());
  EXPECT_NE(std::string::npos, copy->output().find(told)) << copy->output();
  EXPECT_EQ(before, folderstate(folder));
  outsideuntouched();

  // newgame refuses to set up over it, and writes nothing either.
  std::string shown;
  EXPECT_EQ(2, runnewgame(folder, {"--force", "abc", "xyz"}, &shown));
  EXPECT_NE(std::string::npos,
            shown.find("newgame: \"" + place.file +
                       "\" is not a regular file (a link, a folder, a "
                       "FIFO...); nothing written"))
      << shown;
  EXPECT_EQ(before, folderstate(folder));
  outsideuntouched();
}

INSTANTIATE_TEST_SUITE_P(EveryFile, HostileFolder,
                         ::testing::ValuesIn(places()), testname);

// The game lock as a link, a FIFO or a folder: no copy can ever take it,
// and no copy ever lets go of it, so the copy refuses it at once, with one
// line, and writes nothing through it.
class HostileLock : public HostileFolder {};

TEST_P(HostileLock, RefusedAtOnceWithoutWritingThrough) {
  const Place &place = GetParam();
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  writefile(folder, LockFile, "");
  ASSERT_NO_FATAL_FAILURE(plant(LockFile, place.kind));
  FolderState before = folderstate(folder);
  std::unique_ptr<PtySession> copy = startin(folder, "client");
  ASSERT_TRUE(copy->waitfor(IdPrompt));
  copy->type("abc\n");
  // Well before the one second after which a copy says that it waits.
  ASSERT_TRUE(copy->waitforend(900)) << "the copy waits: " << copy->output();
  EXPECT_EQ(2, copy->wait());
  std::string shown = copy->output();
  EXPECT_NE(std::string::npos,
            shown.find("\nclient: game.lock is not a regular file; the game "
                       "cannot go on\n"))
      << shown;
  EXPECT_EQ(std::string::npos, shown.find("waiting for the game lock"))
      << shown;
  EXPECT_EQ(before, folderstate(folder));
  outsideuntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Lock, HostileLock,
    ::testing::Values(Place{LockFile, LinkOut, "placement"},
                      Place{LockFile, DanglingLink, "placement"},
                      Place{LockFile, Fifo, "placement"},
                      Place{LockFile, Folder, "placement"}),
    testname);

// Game files of eight gigabytes (sparse: their layouts, then nothing):
// only the layouts are read, the game is played, and newgame replaces
// them without reading them.
TEST(HugeFiles, PlayedAndReplacedWithoutReadingThemWhole) {
  std::string folder = makefolder();
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  const off_t huge = 8LL << 30;
  for (const std::string name : GameFileNames)
    ASSERT_EQ(0, truncate((folder + "/" + name).c_str(), huge));
  std::unique_ptr<PtySession> copy = startclient(folder);
  ASSERT_TRUE(join(*copy, "abc", "1 1 2 2 3 3")) << copy->output();
  ASSERT_TRUE(bomb(*copy, 5, 5)) << copy->output();
  struct stat info;
  // The ship file is written whole after placement, so it is cut to its
  // layout; the others are written in place and keep their length.
  ASSERT_EQ(0, stat((folder + "/" + ShipFile).c_str(), &info));
  EXPECT_EQ(100, info.st_size);
  ASSERT_EQ(0, stat((folder + "/" + HitFile).c_str(), &info));
  EXPECT_EQ(huge, info.st_size);
  EXPECT_LT(info.st_blocks, 64) << "the file was filled in";
  EXPECT_EQ(mapwith({{5, 5}}, '9'), filehead(folder, HitFile, 100));
  EXPECT_EQ("2", filehead(folder, TurnFile, 1));
  copy.reset();

  ASSERT_EQ(0, runnewgame(folder, {"--force", "pqr"}));
  EXPECT_EQ("pqr", readfile(folder, PlayerListFile));
  EXPECT_EQ(std::string(100, '0'), readfile(folder, HitFile));
  removefolder(folder);
}

} // namespace
