// `newgame` end to end: the real program in a temporary folder, its output
// and exit status, and every byte it leaves in the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files.h"
#include "programs.h"
#include "testfiles.h"

namespace {

const std::string Usage = "usage: newgame [--first N] [--force] ID...\n";

// Starts newgame in `folder`, its standard output and error read apart
// (output() and errors()).
std::unique_ptr<PtySession> spawn(const std::string &folder,
                                  const std::vector<std::string> &arguments,
                                  PtyOptions options = {}) {
  options.pipes = true;
  return startin(folder, "newgame", arguments, options);
}

// Waits for newgame to end and reads all it wrote; its exit status.
int finishrun(PtySession &run) { return finish(run, 40000); }

// The five files exactly as a game for `ids` begins, `first` to move, and
// the set-up's identity.
FolderState setupstate(const std::vector<std::string> &ids, int first) {
  FolderState files = startingstate(ids, first);
  files[GameIdFile] = AnIdentity;
  char blank[RecordsSize];
  recordstart(blank);
  files[MovesFile] = std::string(blank, RecordsSize);
  return files;
}

class NewGame : public ::testing::Test {
protected:
  void SetUp() override {
    folder = makefolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  }
  void TearDown() override { removefolder(folder); }
  void clear() {
    for (const std::string &name : listfolder(folder))
      removefolder(path(name));
    ASSERT_TRUE(listfolder(folder).empty());
  }
  // A game that has been played for a while, with line breaks after the
  // layouts, as another tool might have left it.
  void playedgame() {
    writefile(folder, PlayerListFile, "oldonetwo\n");
    writefile(folder, PlayerCountFile, "3\n");
    writefile(folder, ShipFile,
              std::string(40, '0') + "1" + std::string(59, '2') + "\n");
    writefile(folder, HitFile, std::string(99, '9') + "1\n");
    writefile(folder, TurnFile, "2\n");
  }
  std::string path(const std::string &name) const {
    return folder + "/" + name;
  }
  std::string folder;
};

struct GoodCase {
  std::vector<std::string> arguments;
  std::vector<std::string> ids;
  int first;
};

TEST_F(NewGame, SetsUpTheStartingStateByteForByte) {
  const GoodCase cases[] = {
      {{"xyz"}, {"xyz"}, 1},
      {{"abc", "xyz", "pqr"}, {"abc", "xyz", "pqr"}, 1},
      {{"--first", "2", "abc", "xyz"}, {"abc", "xyz"}, 2},
      {{"a1!", "--first=8", "b2@", "c3#", "d4$", "e5%", "f6^", "g7&", "h8*"},
       {"a1!", "b2@", "c3#", "d4$", "e5%", "f6^", "g7&", "h8*"},
       8},
      {{"--", "-x-", "ABC", "abc"}, {"-x-", "ABC", "abc"}, 1},
  };
  for (const GoodCase &c : cases) {
    SCOPED_TRACE(c.ids.size());
    clear();
    std::unique_ptr<PtySession> run = spawn(folder, c.arguments);
    EXPECT_EQ(finishrun(*run), 0) << run->errors();
    std::size_t count = c.ids.size();
    EXPECT_EQ(run->output(), "newgame: a game for " + std::to_string(count) +
                                 (count == 1 ? " player" : " players") +
                                 " is set up; player " +
                                 std::to_string(c.first) +
                                 " moves first\nnewgame: next, each player "
                                 "runs client in this folder\n");
    EXPECT_EQ(run->errors(), "");
    // The five files and nothing else: no temporary file, no lock.
    EXPECT_EQ(comparablefolder(folder), setupstate(c.ids, c.first));
  }
}

// Each file appears whole, by a rename, in the order of the list; none is
// ever written under its own name, where a copy could read half of it.
TEST_F(NewGame, EachFileTakesItsPlaceWholeAndInOrder) {
  for (bool again : {false, true}) {
    SCOPED_TRACE(again ? "over a game" : "in an empty folder");
    if (again)
      playedgame();
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(),
                                IN_MOVED_TO | IN_CREATE | IN_MODIFY |
                                    IN_CLOSE_WRITE | IN_DELETE),
              0);
    std::vector<std::string> arguments = {"abc", "def"};
    if (again)
      arguments.insert(arguments.begin(), "--force");
    std::unique_ptr<PtySession> run = spawn(folder, arguments);
    ASSERT_EQ(finishrun(*run), 0) << run->errors();

    std::vector<std::string> movedin;
    std::vector<std::string> writtenunderitsname;
    alignas(struct inotify_event) char buffer[1 << 16];
    ssize_t got;
    while ((got = read(watch, buffer, sizeof buffer)) > 0) {
      for (char *at = buffer; at < buffer + got;) {
        struct inotify_event *event = reinterpret_cast<inotify_event *>(at);
        std::string name = event->len ? event->name : "";
        bool gamefile = false;
        for (const char *n : GameFileNames)
          gamefile = gamefile || name == n;
        // The lock, moved aside under a temporary name as newgame lets go
        // of it, is no file of the game.
        if ((event->mask & IN_MOVED_TO) && name.compare(0, 1, ".") != 0)
          movedin.push_back(name);
        else if (gamefile && (event->mask & (IN_CREATE | IN_MODIFY |
                                             IN_CLOSE_WRITE | IN_DELETE)))
          writtenunderitsname.push_back(name);
        at += sizeof(struct inotify_event) + event->len;
      }
    }
    close(watch);
    // The identity first, then the record: a copy of an old game stops at its
    // next look even when the set-up is cut short after it.
    std::vector<std::string> order = {GameIdFile, MovesFile};
    order.insert(order.end(), std::begin(GameFileNames),
                 std::end(GameFileNames));
    EXPECT_EQ(movedin, order);
    EXPECT_EQ(writtenunderitsname, std::vector<std::string>{});
    EXPECT_EQ(comparablefolder(folder), setupstate({"abc", "def"}, 1));
  }
}

TEST_F(NewGame, BadArgumentsWriteNothing) {
  const std::vector<std::string> lines[] = {
      {},
      {"ab"},
      {"abcd", "abc"},
      {"a b"},
      {"abc", "abc"},
      {"a1a", "b2b", "c3c", "d4d", "e5e", "f6f", "g7g", "h8h", "i9i"},
      {"--first", "3", "abc", "def"},
      {"--first", "0", "abc"},
      {"--first"},
      {"--frist", "2", "abc"},
      {"--force", "--first", "x", "abc"},
  };
  for (bool withgame : {false, true}) {
    clear();
    if (withgame)
      playedgame();
    FolderState before = folderstate(folder, true);
    for (const std::vector<std::string> &line : lines) {
      SCOPED_TRACE(line.empty() ? "(none)" : line[0]);
      std::unique_ptr<PtySession> run = spawn(folder, line);
      EXPECT_EQ(finishrun(*run), 2);
      EXPECT_EQ(run->output(), "");
      // One line that says what is wrong, then the usage line.
      ASSERT_EQ(run->errors().rfind("newgame: ", 0), 0u) << run->errors();
      std::size_t firstline = run->errors().find('\n');
      ASSERT_NE(firstline, std::string::npos);
      EXPECT_EQ(run->errors().substr(firstline + 1), Usage);
      EXPECT_EQ(folderstate(folder, true), before);
    }
  }
}

TEST_F(NewGame, HelpGoesToStandardOutputAndWritesNothing) {
  for (const std::vector<std::string> &line :
       {std::vector<std::string>{"--help"},
        std::vector<std::string>{"abc", "--force", "--help", "x"}}) {
    std::unique_ptr<PtySession> run = spawn(folder, line);
    EXPECT_EQ(finishrun(*run), 0);
    EXPECT_EQ(run->output().rfind(Usage, 0), 0u) << run->output();
    EXPECT_NE(run->output().find("--first N"), std::string::npos);
    EXPECT_NE(run->output().find("--force"), std::string::npos);
    EXPECT_EQ(run->errors(), "");
    EXPECT_TRUE(folderstate(folder, true).empty());
  }
}

TEST_F(NewGame, AnyGameFileAlreadyThereIsKeptWithoutForce) {
  for (const std::string name : GameFileNames) {
    SCOPED_TRACE(name);
    clear();
    writefile(folder, name, "kept\n");
    FolderState before = folderstate(folder, true);
    std::unique_ptr<PtySession> run = spawn(folder, {"abc", "def"});
    EXPECT_EQ(finishrun(*run), 2);
    EXPECT_EQ(run->output(), "");
    EXPECT_NE(run->errors().find(std::string("\"") + name + "\""),
              std::string::npos)
        << run->errors();
    EXPECT_NE(run->errors().find("--force"), std::string::npos);
    EXPECT_EQ(folderstate(folder, true), before);
  }
}

TEST_F(NewGame, ForceStartsAfreshKeepingEachFilesPermissions) {
  playedgame();
  ASSERT_EQ(chmod(path(ShipFile).c_str(), 0666), 0);
  ASSERT_EQ(chmod(path(TurnFile).c_str(), 0600), 0);
  writefile(folder, "notes.txt", "not a game file");
  std::unique_ptr<PtySession> run =
      spawn(folder, {"--force", "--first", "2", "new", "two"});
  EXPECT_EQ(finishrun(*run), 0) << run->errors();
  FolderState expected = setupstate({"new", "two"}, 2);
  expected["notes.txt"] = "not a game file";
  EXPECT_EQ(comparablefolder(folder), expected);
  EXPECT_EQ(modeof(path(ShipFile)), 0666);
  EXPECT_EQ(modeof(path(TurnFile)), 0600);
  EXPECT_EQ(modeof(path(HitFile)), 0644);
}

// With --force, a game file that is a link, a folder or a FIFO stops the
// whole set-up before anything is written, and nothing is written through
// the link.
TEST_F(NewGame, ForceNeverWritesIntoAnythingButARegularFile) {
  enum Kind { LinkToFile, DanglingLink, Folder, Fifo };
  for (const std::string name : GameFileNames) {
    for (Kind kind : {LinkToFile, DanglingLink, Folder, Fifo}) {
      SCOPED_TRACE(std::string(name) + " kind " + std::to_string(kind));
      clear();
      playedgame();
      writefile(folder, "target.txt", "outside the game");
      ASSERT_EQ(unlink(path(name).c_str()), 0);
      switch (kind) {
      case LinkToFile:
        ASSERT_EQ(symlink("target.txt", path(name).c_str()), 0);
        break;
      case DanglingLink:
        ASSERT_EQ(symlink("nowhere.txt", path(name).c_str()), 0);
        break;
      case Folder:
        ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0);
        break;
      case Fifo:
        ASSERT_EQ(mkfifo(path(name).c_str(), 0644), 0);
        break;
      }
      FolderState before = folderstate(folder, true);
      std::unique_ptr<PtySession> run = spawn(folder, {"--force", "abc"});
      EXPECT_EQ(finishrun(*run), 2);
      EXPECT_NE(run->errors().find(std::string("\"") + name +
                                   "\" is not a regular file"),
                std::string::npos)
          << run->errors();
      EXPECT_EQ(folderstate(folder, true), before);
    }
  }
}

// A write that fails half-way through the set-up (here the second file,
// the record of the bombs, is larger than the program may write) leaves
// the folder as it was.
TEST_F(NewGame, FailedWriteChangesNothing) {
  PtyOptions small;
  small.filesizelimit = 50;
  for (bool withgame : {false, true}) {
    SCOPED_TRACE(withgame ? "over a game" : "in an empty folder");
    clear();
    if (withgame)
      playedgame();
    FolderState before = folderstate(folder, true);
    std::vector<std::string> line = {"abc", "def"};
    if (withgame)
      line.insert(line.begin(), "--force");
    std::unique_ptr<PtySession> run = spawn(folder, line, small);
    EXPECT_EQ(finishrun(*run), 1);
    EXPECT_NE(run->errors().find("could not write \"game.moves\""),
              std::string::npos)
        << run->errors();
    EXPECT_EQ(run->output(), "");
    EXPECT_EQ(folderstate(folder, true), before);
  }
}

TEST_F(NewGame, FolderThatMayNotBeWrittenGivesStatusOne) {
  // Without the superuser's power to write past permissions, so that the
  // folder is read-only under root too.
  PtyOptions start;
  start.nooverride = true;
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  std::unique_ptr<PtySession> run = spawn(folder, {"abc"}, start);
  EXPECT_EQ(finishrun(*run), 1);
  EXPECT_NE(run->errors().find("could not write \"game.id\" in this folder: "
                               "permissions forbid it; nothing changed"),
            std::string::npos)
      << run->errors();
  EXPECT_TRUE(folderstate(folder, true).empty());
  chmod(folder.c_str(), 0755);
}

// A client copy holds the game lock for a moment; the set-up waits for it
// rather than change the files under that copy, and takes a lock whose
// holder has died.
TEST_F(NewGame, WaitsForTheGameLockAndBreaksADeadOne) {
  std::string live = lockholder(getpid(), "1-1") + "\n";
  writefile(folder, LockFile, live);
  std::unique_ptr<PtySession> run = spawn(folder, {"abc", "def"});
  ASSERT_TRUE(run->waitforerrors("newgame: waiting for the game lock"))
      << run->errors();
  for (const std::string name : GameFileNames)
    EXPECT_EQ(readfile(folder, name), "<missing>") << name;
  ASSERT_EQ(unlink(path(LockFile).c_str()), 0);
  EXPECT_EQ(finishrun(*run), 0) << run->errors();
  EXPECT_EQ(comparablefolder(folder), setupstate({"abc", "def"}, 1));

  // A process that has ended.
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0)
    _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  writefile(folder, LockFile, lockholder(gone, "2-1") + "\n");
  std::unique_ptr<PtySession> again = spawn(folder, {"--force", "xyz"});
  EXPECT_EQ(finishrun(*again), 0) << again->errors();
  EXPECT_EQ(comparablefolder(folder), setupstate({"xyz"}, 1));
}

// Every set-up draws an identity of its own.
TEST_F(NewGame, EachSetUpHasANewIdentity) {
  std::vector<std::string> seen;
  for (int run = 0; run < 3; run++) {
    std::unique_ptr<PtySession> setup = spawn(folder, {"--force", "abc"});
    ASSERT_EQ(finishrun(*setup), 0) << setup->errors();
    std::string identity = readfile(folder, GameIdFile);
    EXPECT_TRUE(identityform(identity)) << identity;
    for (const std::string &before : seen)
      EXPECT_NE(identity, before);
    seen.push_back(identity);
  }
}

// --force over a game that a copy has just played warns that such a copy
// ends at its next move; over one left alone for minutes it says nothing.
TEST_F(NewGame, ForceWarnsOfAGameJustPlayed) {
  for (bool recent : {true, false}) {
    SCOPED_TRACE(recent ? "played just now" : "left alone");
    clear();
    playedgame();
    if (!recent) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
      times[1].tv_sec = time(nullptr) - 180;
      ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }
    std::unique_ptr<PtySession> run = spawn(folder, {"--force", "abc"});
    EXPECT_EQ(finishrun(*run), 0) << run->errors();
    const std::string warning = "newgame: warning: the game in this folder "
                                "was played ";
    EXPECT_EQ(run->errors().rfind(warning, 0) == 0, recent) << run->errors();
    if (recent) {
      EXPECT_NE(run->errors().find("a copy of client still running it ends "
                                   "at its next move\n"),
                std::string::npos)
          << run->errors();
    }
    EXPECT_EQ(comparablefolder(folder), setupstate({"abc"}, 1));
  }
}

// The temporary files of a set-up (or a clock probe) whose program died
// are removed by the next set-up: those whose process is gone, and those
// older than a minute. A live program's, and files of other names, stay.
TEST_F(NewGame, RemovesTheTemporaryFilesOfADeadSetUp) {
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0)
    _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  // Named as this machine's copies name them: the number, the tag of the
  // host and process-number space, and the start; a tag of another place
  // is a copy elsewhere, judged by the file's age alone, as is a name of
  // the earlier form without a tag.
  const std::string place = processidentity().place;
  const std::string start = place.substr(place.rfind('/') + 1);
  const std::string tag = std::string("-") + placetag() + "-";
  std::string dead = std::to_string(gone) + tag + "1";
  std::string live = std::to_string(getpid()) + tag + start;
  std::string elsewhere = std::to_string(gone) + "-0badf00d-1";
  struct Case {
    std::string name;
    bool old; // made two minutes ago
    bool removed;
  };
  const std::vector<Case> cases = {
      {".mat.txt." + dead + ".1.123456.tmp", false, true},
      {".game.id." + dead + ".1.5.tmp", false, true},
      {".game.lock." + dead + ".7.99.tmp", false, true},
      {".folder." + dead + ".2.3.tmp", false, true},
      {".hit.txt." + live + ".1.5.tmp", false, false},
      {".chance.txt." + live + ".2.5.tmp", true, true},
      {".mat.txt." + elsewhere + ".1.5.tmp", false, false},
      {".hit.txt." + elsewhere + ".1.5.tmp", true, true},
      {".mat.txt." + std::to_string(gone) + ".3.5.tmp", false, false},
      {".hit.txt." + std::to_string(gone) + ".3.5.tmp", true, true},
      {".notes.txt." + dead + ".1.1.tmp", false, false},
      {".mat.txt.x.1.1.tmp", false, false},
      {".mat.txt." + dead + ".1.1.tmp.kept", false, false},
      {"mat.txt." + dead + ".1.1.tmp", false, false},
  };
  for (const Case &c : cases) {
    writefile(folder, c.name, "0");
    if (c.old) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
      times[1].tv_sec = time(nullptr) - 120;
      ASSERT_EQ(utimensat(AT_FDCWD, path(c.name).c_str(), times, 0), 0);
    }
  }
  std::unique_ptr<PtySession> run = spawn(folder, {"abc", "xyz"});
  ASSERT_EQ(finishrun(*run), 0) << run->errors();
  FolderState after = comparablefolder(folder);
  for (const Case &c : cases)
    EXPECT_EQ(after.count(c.name), c.removed ? 0u : 1u) << c.name;
  for (const char *name : GameFileNames)
    EXPECT_EQ(after.count(name), 1u) << name;
}

// The set-up's identity is written only as a regular file: a folder in its
// place stops the set-up before anything changes.
TEST_F(NewGame, IdentityInPlaceOfAFolderStopsTheSetUp) {
  playedgame();
  ASSERT_EQ(mkdir(path(GameIdFile).c_str(), 0700), 0);
  FolderState before = folderstate(folder, true);
  std::unique_ptr<PtySession> run = spawn(folder, {"--force", "abc"});
  EXPECT_EQ(finishrun(*run), 1);
  EXPECT_NE(run->errors().find("could not write \"game.id\" in this folder: "
                               "it is not a regular file"),
            std::string::npos)
      << run->errors();
  EXPECT_EQ(folderstate(folder, true), before);
}

} // namespace
