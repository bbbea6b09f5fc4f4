// The game-folder file operations, on real files in a temporary folder.
#include "files.h"
#include "folder.h"
#include "gameid.h"
#include "layout.h"
#include "replacefile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test runs in a fresh folder of its own, as the programs do in a
// game folder: every name is a bare name.
class GameFolder : public ::testing::Test {
protected:
  void SetUp() override {
    folder = makefolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(before), 0);
    removefolder(folder);
  }
  std::string folder;
  char before[PATH_MAX];
};

// The things other than a regular file that can stand where a game file
// should be. The links point at "target.txt", which must never change.
enum Impostor { LinkToFile, DanglingLink, Directory, Fifo, Missing };

struct ImpostorCase {
  Impostor kind;
  FileProblem expected;
  const char *label;
};

const ImpostorCase impostors[] = {
    {LinkToFile, FileOdd, "link to a file"},
    {DanglingLink, FileOdd, "dangling link"},
    {Directory, FileOdd, "directory"},
    {Fifo, FileOdd, "FIFO"},
    {Missing, FileGone, "missing"},
};

void makeimpostor(Impostor kind) {
  writefile(".", "target.txt", "0123456789");
  switch (kind) {
  case LinkToFile:
    ASSERT_EQ(symlink("target.txt", "mat.txt"), 0);
    break;
  case DanglingLink:
    ASSERT_EQ(symlink("nowhere.txt", "mat.txt"), 0);
    break;
  case Directory:
    ASSERT_EQ(mkdir("mat.txt", 0755), 0);
    break;
  case Fifo:
    ASSERT_EQ(mkfifo("mat.txt", 0644), 0);
    break;
  case Missing:
    break;
  }
}

// What stands at "mat.txt", to see that a refusal changed nothing.
std::string describe() {
  struct stat info;
  if (lstat("mat.txt", &info) != 0)
    return "none";
  if (S_ISLNK(info.st_mode)) {
    char to[256] = {};
    readlink("mat.txt", to, sizeof to - 1);
    return std::string("link to ") + to;
  }
  if (S_ISDIR(info.st_mode))
    return "directory";
  if (S_ISFIFO(info.st_mode))
    return "fifo";
  return "file " + readfile(".", "mat.txt");
}

TEST_F(GameFolder, EveryOperationRefusesWhatIsNotARegularFile) {
  // A FIFO would block a plain open for ever: with alarm() the test fails
  // instead of hanging when that protection is missing.
  for (const ImpostorCase &c : impostors) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(std::system("rm -rf ./* ./.[!.]*"), 0);
    makeimpostor(c.kind);
    std::string standing = describe();
    alarm(20);

    char buffer[16];
    FileProblem why = FileFine;
    EXPECT_EQ(readgamefile("mat.txt", buffer, sizeof buffer, &why), -1);
    EXPECT_EQ(why, c.expected);
    EXPECT_FALSE(overwritegamefile("mat.txt", "XY", 2, false));
    EXPECT_FALSE(overwritegamefile("mat.txt", "XY", 2, true));
    EXPECT_EQ(gamefileage("mat.txt"), -1);
    if (c.kind != Missing) {
      EXPECT_FALSE(replacegamefile("mat.txt", "XY", 2));
    }
    alarm(0);

    EXPECT_EQ(describe(), standing);
    EXPECT_EQ(readfile(".", "target.txt"), "0123456789");
    EXPECT_EQ(readfile(".", "nowhere.txt"), "<missing>");
    // Nothing is left behind: no temporary file, no new file.
    std::vector<std::string> expected = {"target.txt"};
    if (c.kind != Missing)
      expected.insert(expected.begin(), "mat.txt");
    EXPECT_EQ(listfolder("."), expected);
  }
}

TEST_F(GameFolder, ExistsTellsAnyKindOfFileFromNone) {
  for (const ImpostorCase &c : impostors) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(std::system("rm -rf ./*"), 0);
    makeimpostor(c.kind);
    EXPECT_EQ(gamefileexists("mat.txt"), c.kind != Missing);
  }
  EXPECT_TRUE(gamefileexists("target.txt"));
}

// Runs `check` (returning 0 when all held) in a child process, as the
// user nobody when the test runs as the superuser, whom permissions do not
// stop; the child's exit status, -1 when it did not exit.
template <typename Check> int asnobody(Check check) {
  pid_t child = fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(2);
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

TEST_F(GameFolder, UnreadableFileIsToldApartFromMissing) {
  writefile(".", "mat.txt", "0000");
  ASSERT_EQ(chmod("mat.txt", 0), 0);
  ASSERT_EQ(chmod(".", 0755), 0);
  EXPECT_EQ(0, asnobody([] {
              FileProblem why = FileFine;
              char buffer[4];
              bool refused =
                  readgamefile("mat.txt", buffer, sizeof buffer, &why) == -1 &&
                  why == FileNoPermission;
              why = FileFine;
              bool unwritable =
                  !overwritegamefile("mat.txt", "1", 1, false, &why) &&
                  why == FileNoPermission;
              return refused && unwritable ? 0 : 1;
            }));
  EXPECT_EQ(readfile(".", "mat.txt"), "0000");
}

TEST_F(GameFolder, FilesReadAndUpdateFromTheFirstCharacter) {
  writefile(".", "chance.txt", "2\n");
  FileProblem why = FileGone;
  char text[8];
  long got = readgamefile("chance.txt", text, sizeof text, &why);
  EXPECT_EQ(why, FileFine);
  ASSERT_EQ(got, 2);
  int turn = 0;
  EXPECT_TRUE(numberfromtext(text, got, turn));
  EXPECT_EQ(turn, 2);

  EXPECT_TRUE(overwritegamefile("chance.txt", "3", 1, false));
  EXPECT_EQ(readfile(".", "chance.txt"), "3\n");
}

TEST_F(GameFolder, ReadTakesAtMostWhatIsAskedFor) {
  struct Case {
    std::string content;
    std::size_t size;
  } cases[] = {
      {std::string(100, '1') + "\n", 100},
      {std::string(99, '1'), 100},
      {"", 100},
      {std::string(1 << 20, '\377'), 100},
      {"12", 1},
  };
  for (const Case &c : cases) {
    writefile(".", "hit.txt", c.content);
    std::vector<char> buffer(c.size + 8, '#');
    FileProblem why = FileGone;
    long got = readgamefile("hit.txt", buffer.data(), c.size, &why);
    std::size_t expected = std::min(c.size, c.content.size());
    EXPECT_EQ(why, FileFine);
    ASSERT_EQ(got, static_cast<long>(expected));
    EXPECT_EQ(std::string(buffer.data(), expected),
              c.content.substr(0, expected));
    EXPECT_EQ(std::string(buffer.data() + c.size, 8), "########");
  }
}

TEST_F(GameFolder, OverwriteKeepsWhatFollowsOrCutsIt) {
  struct Case {
    std::string before, data;
    bool cut;
    std::string after;
  } cases[] = {
      {"2\n", "3", false, "3\n"},
      {"1", "2", false, "2"},
      {std::string(100, '0') + "\n", std::string(100, '9'), false,
       std::string(100, '9') + "\n"},
      {std::string(100, '0') + "\n", std::string(100, '9'), true,
       std::string(100, '9')},
      {std::string(150, '0'), "12", true, "12"},
      {"", std::string(100, '5'), false, std::string(100, '5')},
      {"7", "12345", true, "12345"},
  };
  for (const Case &c : cases) {
    writefile(".", "mat.txt", c.before);
    ASSERT_EQ(chmod("mat.txt", 0640), 0);
    struct stat was;
    ASSERT_EQ(stat("mat.txt", &was), 0);
    EXPECT_TRUE(
        overwritegamefile("mat.txt", c.data.data(), c.data.size(), c.cut));
    EXPECT_EQ(readfile(".", "mat.txt"), c.after);
    struct stat now;
    ASSERT_EQ(stat("mat.txt", &now), 0);
    // In place: the same file, with its permissions.
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
  }
}

TEST_F(GameFolder, OverwriteNeverCreatesAFile) {
  EXPECT_FALSE(overwritegamefile("chance.txt", "1", 1, false));
  EXPECT_EQ(gamefileexists("chance.txt"), false);
}

TEST_F(GameFolder, ReplaceCreatesOrSwapsTheWholeFileKeepingPermissions) {
  mode_t mask = umask(022);
  EXPECT_TRUE(replacegamefile("lop.txt", "3", 1));
  EXPECT_EQ(readfile(".", "lop.txt"), "3");
  struct stat info;
  ASSERT_EQ(stat("lop.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  for (mode_t mode : {0600u, 0660u, 0444u}) {
    ASSERT_EQ(chmod("lop.txt", mode), 0);
    ino_t old = info.st_ino;
    std::string text = std::to_string(mode) + "\n" + std::string(200, 'x');
    EXPECT_TRUE(replacegamefile("lop.txt", text.data(), text.size()));
    EXPECT_EQ(readfile(".", "lop.txt"), text);
    ASSERT_EQ(stat("lop.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_NE(info.st_ino, old); // a new file took the name
  }
  EXPECT_EQ(listfolder("."), std::vector<std::string>{"lop.txt"});
  umask(mask);
}

// Staging writes the new file aside; the old one stays until the commit.
TEST_F(GameFolder, StagedFileTakesThePlaceOnlyWhenCommitted) {
  writefile(".", "hit.txt", "old");
  ASSERT_EQ(chmod("hit.txt", 0640), 0);
  char staged[256];
  ASSERT_TRUE(stagegamefile("hit.txt", "new", 3, staged, sizeof staged));
  EXPECT_EQ(readfile(".", "hit.txt"), "old");
  EXPECT_EQ(readfile(".", staged), "new");
  EXPECT_EQ(listfolder("."), (std::vector<std::string>{staged, "hit.txt"}));
  EXPECT_TRUE(commitgamefile(staged, "hit.txt"));
  EXPECT_EQ(readfile(".", "hit.txt"), "new");
  struct stat info;
  ASSERT_EQ(stat("hit.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(listfolder("."), std::vector<std::string>{"hit.txt"});

  // A staged file that is given up leaves nothing behind.
  ASSERT_TRUE(stagegamefile("hit.txt", "newer", 5, staged, sizeof staged));
  EXPECT_TRUE(removegamefile(staged));
  EXPECT_EQ(listfolder("."), std::vector<std::string>{"hit.txt"});

  // A name too long for the caller's buffer: refused, nothing left.
  char tiny[8];
  EXPECT_FALSE(stagegamefile("hit.txt", "x", 1, tiny, sizeof tiny));
  EXPECT_EQ(listfolder("."), std::vector<std::string>{"hit.txt"});

  // A link or a folder put in the file's place after staging is not
  // replaced, and what the link points to stays as it was.
  writefile(".", "target.txt", "kept");
  for (bool link : {true, false}) {
    ASSERT_TRUE(stagegamefile("mat.txt", "000", 3, staged, sizeof staged));
    ASSERT_EQ(link ? symlink("target.txt", "mat.txt") : mkdir("mat.txt", 0755),
              0);
    EXPECT_FALSE(commitgamefile(staged, "mat.txt"));
    EXPECT_EQ(describe(), link ? "link to target.txt" : "directory");
    EXPECT_EQ(readfile(".", "target.txt"), "kept");
    EXPECT_TRUE(removegamefile(staged));
    ASSERT_EQ(std::system("rm -rf mat.txt"), 0);
  }
}

// A reader that opens the file while another process keeps replacing it
// finds either the one content or the other, whole, every time.
TEST_F(GameFolder, ReaderNeverSeesHalfAReplacement) {
  const std::string first(100, '0');
  const std::string second = std::string(100, '1') + std::string(4000, '2');
  ASSERT_TRUE(replacegamefile("mat.txt", first.data(), first.size()));
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (int i = 0; i < 600; i++) {
      const std::string &text = i % 2 ? first : second;
      if (!replacegamefile("mat.txt", text.data(), text.size()))
        _exit(1);
    }
    _exit(0);
  }
  int seenfirst = 0, seensecond = 0, other = 0;
  int status = 0;
  std::vector<char> buffer(8192);
  while (waitpid(writer, &status, WNOHANG) == 0) {
    long got = readgamefile("mat.txt", buffer.data(), buffer.size());
    std::string text(buffer.data(), got < 0 ? 0 : static_cast<size_t>(got));
    if (text == first)
      seenfirst++;
    else if (text == second)
      seensecond++;
    else
      other++;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(other, 0) << "torn or missing reads; whole ones: " << seenfirst
                      << " and " << seensecond;
  EXPECT_EQ(listfolder("."), std::vector<std::string>{"mat.txt"});
}

TEST_F(GameFolder, ExclusiveCreateHasOneWinner) {
  EXPECT_TRUE(createexclusive("game.lock", "host 12\n", 8));
  EXPECT_EQ(readfile(".", "game.lock"), "host 12\n");
  EXPECT_FALSE(createexclusive("game.lock", "other 13\n", 9));
  EXPECT_EQ(readfile(".", "game.lock"), "host 12\n");

  // Names that exist in any other form are not taken either, and a
  // dangling link does not create its target.
  ASSERT_EQ(symlink("elsewhere", "link.lock"), 0);
  EXPECT_FALSE(createexclusive("link.lock", "x", 1));
  EXPECT_EQ(readfile(".", "elsewhere"), "<missing>");
  ASSERT_EQ(mkdir("dir.lock", 0755), 0);
  EXPECT_FALSE(createexclusive("dir.lock", "x", 1));

  // Many processes racing for one name: exactly one gets it, and the
  // file holds that one's text.
  const int racers = 16;
  for (int round = 0; round < 20; round++) {
    ASSERT_TRUE(removegamefile("race.lock"));
    std::vector<pid_t> children;
    for (int i = 0; i < racers; i++) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::string mine = "racer " + std::to_string(i);
        _exit(createexclusive("race.lock", mine.data(), mine.size()) ? 0 : 1);
      }
      children.push_back(child);
    }
    int winners = 0, winner = -1;
    for (int i = 0; i < racers; i++) {
      int status = 0;
      waitpid(children[i], &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        winners++;
        winner = i;
      }
    }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(readfile(".", "race.lock"), "racer " + std::to_string(winner));
  }
}

TEST_F(GameFolder, RemoveTakesFilesAndLinksButNotFolders) {
  writefile(".", "game.lock", "x");
  ASSERT_EQ(symlink("target.txt", "link.lock"), 0);
  writefile(".", "target.txt", "kept");
  ASSERT_EQ(mkdir("dir.lock", 0755), 0);
  EXPECT_TRUE(removegamefile("game.lock"));
  EXPECT_TRUE(removegamefile("link.lock"));
  EXPECT_TRUE(removegamefile("never.lock"));
  EXPECT_FALSE(removegamefile("dir.lock"));
  EXPECT_EQ(listfolder("."),
            (std::vector<std::string>{"dir.lock", "target.txt"}));
  EXPECT_EQ(readfile(".", "target.txt"), "kept");
}

TEST_F(GameFolder, AgeCountsFromTheLastChange) {
  for (long back : {0L, 30L, 3600L, 86400L * 400}) {
    writefile(".", "game.lock", "x");
    // The clock that stamps files: the coarse one, which may lag the
    // precise clock by a few milliseconds, and so a second at a boundary.
    struct timespec times[2];
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &times[0]), 0);
    times[0].tv_sec -= back;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, "game.lock", times, 0), 0);
    long age = gamefileage("game.lock");
    // The folder's clock ticks on while the test runs, never back.
    EXPECT_GE(age, back);
    EXPECT_LE(age, back + 5);
  }
  // A file stamped in the future (another machine's clock) is not old.
  struct timespec ahead[2];
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &ahead[0]), 0);
  ahead[0].tv_sec += 1000;
  ahead[1] = ahead[0];
  ASSERT_EQ(utimensat(AT_FDCWD, "game.lock", ahead, 0), 0);
  EXPECT_EQ(gamefileage("game.lock"), 0);
  EXPECT_EQ(listfolder("."), std::vector<std::string>{"game.lock"});
}

TEST(Process, IdentityTellsProcessesWithOneHostNameApart) {
  const ProcessIdentity &me = processidentity();
  EXPECT_EQ(me.pid, static_cast<long>(getpid()));
  char expected[256] = {};
  ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
  EXPECT_STREQ(me.host, expected);
  // "TAG/START": the tag of the host, boot and process-number space, and
  // this process's start.
  std::string place = me.place;
  ASSERT_EQ(8u, place.find('/')) << place;
  EXPECT_EQ(place.substr(0, 8), placetag());
  const std::string machine = place.substr(0, 8);
  const std::string start = place.substr(9);
  ASSERT_FALSE(start.empty());
  std::string othertag = machine;
  othertag[0] = othertag[0] == '0' ? '1' : '0';

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string host = me.host;
  struct Case {
    const char *what;
    std::string host;
    long pid;
    std::string place;
    ProcessState state;
  };
  const std::vector<Case> cases = {
      {"this process", host, me.pid, place, ProcessAlive},
      {"a process that has ended", host, child, machine + "/" + start,
       ProcessGone},
      {"its number taken by another process", host, me.pid,
       machine + "/1" + start, ProcessGone},
      // A start is told in clock ticks: one tick apart is another process.
      {"its number taken by a process started a tick later", host, me.pid,
       machine + "/" + std::to_string(std::atoll(start.c_str()) - 1),
       ProcessGone},
      {"its number taken by a process started a tick earlier", host, me.pid,
       machine + "/" + std::to_string(std::atoll(start.c_str()) + 1),
       ProcessGone},
      {"another process-number space or boot", host, me.pid,
       othertag + "/" + start, ProcessElsewhere},
      {"a tag of another length", host, me.pid, machine + "0/" + start,
       ProcessElsewhere},
      {"another host name", host + "x", child, machine + "/" + start,
       ProcessElsewhere},
      {"a place not told", host, child, "-", ProcessElsewhere},
      {"a number no process has", host, 0, machine + "/" + start, ProcessGone},
      {"a negative number", host, -static_cast<long>(getpid()),
       machine + "/" + start, ProcessGone},
      {"a number beyond any process's", host, LONG_MAX, machine + "/" + start,
       ProcessGone},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.state,
              processstate(c.host.data(), static_cast<long>(c.host.size()),
                           c.pid, c.place.data(),
                           static_cast<long>(c.place.size())))
        << c.what;

  // A process that lives but may not be signalled is alive too: seen from
  // a child that gives up the superuser's rights, this test's own process.
  if (geteuid() == 0) {
    pid_t looker = fork();
    ASSERT_GE(looker, 0);
    if (looker == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(2);
      _exit(processstate(host.data(), static_cast<long>(host.size()), me.pid,
                         place.data(),
                         static_cast<long>(place.size())) == ProcessAlive
                ? 0
                : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(looker, &status, 0), looker);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// The start of process `pid` as its line in /proc tells it (the 22nd
// field, counted after the name's last ')'); "" when it cannot be read.
std::string startof(pid_t pid) {
  std::string line = readwhole("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = line.rfind(')');
  std::string field;
  if (at == std::string::npos)
    return "";
  std::istringstream fields(line.substr(at + 1));
  for (int f = 3; f <= 22 && fields >> field; f++) {
  }
  return field;
}

// A process looked at in the moment it ends reads as alive or as gone,
// never as one that this machine cannot judge: the system may still find
// its number as the look opens its line in /proc and then refuse the open
// or the read (no such process). Told as not judged, a lock of a holder
// that ended just then would be waited for until it is old. Here children
// end while they are looked at, and the system collects them at once.
TEST(Process, AProcessLookedAtAsItEndsIsGone) {
  const ProcessIdentity &me = processidentity();
  const std::string host = me.host;
  const std::string machine = std::string(me.place).substr(0, 8);
  struct sigaction collect = {}, before = {};
  collect.sa_handler = SIG_IGN;
  ASSERT_EQ(0, sigaction(SIGCHLD, &collect, &before));
  const int children = 200;
  int notjudged = 0, unended = 0;
  for (int c = 0; c < children; c++) {
    int go[2];
    ASSERT_EQ(0, pipe(go));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(go[1]);
      char end;
      _exit(static_cast<int>(read(go[0], &end, 1)));
    }
    close(go[0]);
    std::string place = machine + "/" + startof(child);
    close(go[1]); // the child ends now
    ProcessState state = ProcessAlive;
    for (long looks = 0; state == ProcessAlive && looks < 1000000; looks++)
      state = processstate(host.data(), static_cast<long>(host.size()), child,
                           place.data(), static_cast<long>(place.size()));
    notjudged += state == ProcessElsewhere;
    unended += state == ProcessAlive;
  }
  sigaction(SIGCHLD, &before, nullptr);
  EXPECT_EQ(0, notjudged) << "of " << children
                          << " processes looked at as they ended";
  EXPECT_EQ(0, unended);
}

} // namespace

// A file that cannot be made is told by its cause: a folder that may not be
// written (looked at as nobody, since permissions do not stop the
// superuser), a folder that has gone, or a file that exists (no fault).
TEST_F(GameFolder, MakingAFileTellsWhyItFailed) {
  ASSERT_EQ(mkdir("shut", 0555), 0);
  ASSERT_EQ(mkdir("gone", 0700), 0);
  ASSERT_EQ(rmdir("gone"), 0);
  writefile(".", "there", "x");
  ASSERT_EQ(chmod(".", 0755), 0);
  int wrong = asnobody([] {
    struct Case {
      const char *name;
      FileProblem why;
    };
    const Case cases[] = {{"shut/game.lock", FileNoPermission},
                          {"gone/game.lock", FileFolderGone},
                          {"there", FileFine}};
    int wrong = 0;
    for (const Case &c : cases) {
      FileProblem why = FileReplaced; // any value that no call gives here
      wrong += createexclusive(c.name, "x", 1, &why) || why != c.why;
      char staged[256];
      why = FileReplaced;
      if (c.why != FileFine)
        wrong += stagegamefile(c.name, "x", 1, staged, sizeof staged, &why) ||
                 why != c.why;
    }
    return wrong;
  });
  EXPECT_EQ(wrong, 0) << "calls that told the wrong cause";
  chmod("shut", 0700);
}

// The folder's age moves with every name made or removed in it.
TEST_F(GameFolder, FolderAgeIsFreshAfterAFileIsMade) {
  writefile(".", "mat.txt", "0");
  long age = folderage();
  EXPECT_GE(age, 0);
  EXPECT_LE(age, 1);
  // Set back by two minutes, as a folder that nobody has touched since.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
  times[1].tv_sec = time(nullptr) - 120;
  ASSERT_EQ(utimensat(AT_FDCWD, ".", times, 0), 0);
  EXPECT_GE(folderage(), 119);
  EXPECT_TRUE(createexclusive("game.lock", "x", 1));
  EXPECT_LE(folderage(), 1);
}

// A set-up's identity: drawn anew each time, learned by a copy, and any
// other contents of the file (a new one, or none) later tell that the game
// has been replaced. Before anything is learned nothing is checked.
TEST_F(GameFolder, GameIdentityTellsAReplacedGame) {
  char first[GameIdSize], second[GameIdSize];
  newgameid(first);
  newgameid(second);
  EXPECT_NE(std::string(first, GameIdSize), std::string(second, GameIdSize));
  EXPECT_EQ(first[GameIdSize - 1], '\n');
  for (std::size_t i = 0; i + 1 < GameIdSize; i++)
    EXPECT_TRUE(std::strchr("0123456789abcdef", first[i])) << i;

  struct Case {
    const char *learned; // nullptr: no file when the copy learns
    const char *now;     // nullptr: no file at the look
    FileProblem expected;
  };
  const Case cases[] = {
      {"a1\n", "a1\n", FileFine},      {"a1\n", "b2\n", FileReplaced},
      {"a1\n", nullptr, FileReplaced}, {"a1\n", "a1\nmore", FileReplaced},
      {nullptr, nullptr, FileFine},    {nullptr, "c3\n", FileReplaced},
  };
  for (const Case &c : cases) {
    unlink("game.id");
    if (c.learned)
      writefile(".", "game.id", c.learned);
    ASSERT_EQ(learngameid().problem, FileFine);
    unlink("game.id");
    if (c.now)
      writefile(".", "game.id", c.now);
    FileFault fault = samegame();
    EXPECT_EQ(fault.problem, c.expected)
        << (c.learned ? c.learned : "none") << " then "
        << (c.now ? c.now : "none");
  }
  // A folder in its place cannot be read as an identity.
  unlink("game.id");
  ASSERT_EQ(mkdir("game.id", 0700), 0);
  EXPECT_EQ(learngameid().problem, FileOdd);
  ASSERT_EQ(rmdir("game.id"), 0);
  // The other tests run in folders without the file: learned as none.
  ASSERT_EQ(learngameid().problem, FileFine);
}
