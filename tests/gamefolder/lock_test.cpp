// The game lock in a temporary game folder: who holds it, how a stale one
// is broken, and that letting go leaves another holder's lock alone.
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files.h"
#include "folder.h"
#include "journal.h"
#include "layout.h"
#include "lock.h"
#include "temporary.h"

namespace {

typedef InGameFolder GameFiles;

bool same(FileFault a, FileProblem problem, const char *file) {
  return a.problem == problem &&
         (problem == FileFine || std::string(a.file) == file);
}

// A process number that is certainly not running: a child that has ended
// and been reaped.
long deadpid() {
  pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

std::string thishost() { return processidentity().host; }

// The first line of a lock made by process `pid` of this machine's
// process-number space that started at `start` ("" : this process's).
std::string holderhere(long pid, const std::string &start = "") {
  std::string place = processidentity().place;
  if (!start.empty())
    place = place.substr(0, place.rfind('/') + 1) + start;
  return thishost() + " " + std::to_string(pid) + " 1-1 " + place + "\n";
}

void makeold(const std::string &name, int seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimes(name.c_str(), times);
}

} // namespace

TEST_F(GameFiles, TheLockIsAFileThatNamesItsHolder) {
  GameLock lock;
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  std::string held = file("game.lock");
  EXPECT_EQ(0u, held.find(thishost() + " " + std::to_string(getpid()) + " "));
  // Held: nobody else can create it.
  EXPECT_FALSE(createexclusive(LockFile, "x", 1));
  unlockgame(lock);
  EXPECT_FALSE(gamefileexists(LockFile));
  // Each taking has its own contents.
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  EXPECT_NE(held, file("game.lock"));
  unlockgame(lock);
}

// A holder that died, here or elsewhere, does not block the game.
TEST_F(GameFiles, StaleLocksAreBroken) {
  struct Case {
    std::string holder;
    int age;
  };
  const std::vector<Case> cases = {
      {holderhere(deadpid(), "1"), 0},
      // This process's number, taken after a holder of it had ended.
      {holderhere(getpid(), "1"), 0},
      {"elsewhere 1 1-1 -\n", 60},
      // The form without a place: judged by its age alone, also on this
      // host name.
      {thishost() + " " + std::to_string(getpid()) + " 1-1\n", 60},
      {"", 60}, // died before writing anything
  };
  for (const Case &c : cases) {
    GameLock lock;
    put("game.lock", c.holder);
    if (c.age)
      makeold("game.lock", c.age);
    ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr)) << c.holder;
    EXPECT_NE(c.holder, file("game.lock"));
    unlockgame(lock);
    EXPECT_FALSE(gamefileexists(LockFile));
    EXPECT_FALSE(gamefileexists("game.lock.break"));
  }
}

// Letting go never removes a lock that is not this copy's own: not when
// its contents were changed, nor when its own file, unchanged, was moved
// aside and another lock made under the name, even by a holder that has
// just seen its open file unchanged (`checked`).
TEST_F(GameFiles, UnlockLeavesSomeoneElsesLock) {
  GameLock lock;
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  put("game.lock", "elsewhere 1 2-2\n");
  unlockgame(lock);
  EXPECT_EQ("elsewhere 1 2-2\n", file("game.lock"));
  std::remove("game.lock");

  for (bool checked : {false, true}) {
    ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
    ASSERT_EQ(0, rename("game.lock", ".game.lock.aside.tmp"));
    put("game.lock", "elsewhere 1 3-3\n");
    EXPECT_TRUE(lockstillheld(lock));
    unlockgame(lock, checked);
    EXPECT_EQ("elsewhere 1 3-3\n", file("game.lock")) << checked;
    std::remove("game.lock");
    std::remove(".game.lock.aside.tmp");
  }
}

// A copy killed between moving its lock aside and removing it leaves the
// lock under a temporary name, the game lock's name free. A copy clears it
// as it ends: at once when its maker here has ended, after a minute when
// it was made elsewhere; a fresh one of a copy elsewhere or of a process
// alive here is another copy's letting go under way. Temporaries of the
// game files are newgame's to judge.
TEST_F(GameFiles, ALockLeftAsideByAKilledCopyIsClearedAsACopyEnds) {
  struct Aside {
    std::string name;
    int age;
    bool cleared;
  } asides[] = {
      {temporaryname(LockFile, deadpid()), 0, true},
      {temporaryname(LockFile, getpid()), 10, false},
      {".game.lock.4242.1.7.tmp", 120, true},
      {".game.lock.4243.1.7.tmp", 10, false},
      {".mat.txt.4244.1.7.tmp", 120, false},
  };
  for (const Aside &a : asides) {
    put(a.name, holderhere(4242) + "redo hit.txt 5 1 end\n");
    makeold(a.name, a.age);
  }
  clearlockleftovers();
  for (const Aside &a : asides)
    EXPECT_EQ(!a.cleared, gamefileexists(a.name.c_str())) << a.name;
}

// A gate left by a copy that stopped in it, into which a file browser put
// its files: it holds nothing of the game's, and is cleared whole, never
// through a link in it; a folder in it keeps it (and a give-up names it).
TEST_F(GameFiles, ALeftGateIsClearedWhateverFilesAreInIt) {
  ASSERT_EQ(0, mkdir("game.lock.gate", 0777));
  for (const char *junk : {".DS_Store", "Thumbs.db", "desktop.ini", "._x"})
    put(std::string("game.lock.gate/") + junk, "browser");
  put("kept.txt", "outside");
  ASSERT_EQ(0, symlink("../kept.txt", "game.lock.gate/link"));
  makeold("game.lock.gate", 60);
  clearlockleftovers();
  EXPECT_FALSE(gamefileexists(GateFolder));
  EXPECT_EQ("outside", file("kept.txt"));
  ASSERT_EQ(0, mkdir("game.lock.gate", 0777));
  ASSERT_EQ(0, mkdir("game.lock.gate/sub", 0777));
  makeold("game.lock.gate", 60);
  EXPECT_FALSE(removegatefolder(GateFolder));
  EXPECT_TRUE(gamefileexists("game.lock.gate/sub"));
}

// A holder on this machine whose process is alive may be stopped (a
// debugger, a laptop's sleep) and go on: its lock is never broken, however
// old. A copy of this test waits for it, says so, and takes the lock once
// the holder lets go.
TEST_F(GameFiles, ALiveHolderHereIsNeverStale) {
  std::string held = holderhere(getpid());
  put("game.lock", held);
  makeold("game.lock", 3600);
  int said[2];
  ASSERT_EQ(0, pipe(said));
  pid_t waiter = fork();
  if (waiter == 0) {
    dup2(said[1], 2);
    GameLock lock;
    FileFault got = lockgame(lock);
    unlockgame(lock);
    _exit(got.problem == FileFine ? 0 : 1);
  }
  close(said[1]);
  std::string text;
  struct pollfd look = {said[0], POLLIN, 0};
  while (text.find("waiting for the game lock") == std::string::npos &&
         poll(&look, 1, 10000) == 1) {
    char chunk[256];
    ssize_t got = read(said[0], chunk, sizeof chunk);
    if (got <= 0)
      break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_NE(std::string::npos, text.find("waiting for the game lock")) << text;
  EXPECT_EQ(held, file("game.lock"));
  EXPECT_EQ(std::string::npos, text.find("removed")) << text;
  std::remove("game.lock");
  int status = -1;
  ASSERT_EQ(waiter, waitpid(waiter, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(said[0]);
}

// A lock that is not a regular file is refused at once, not waited for.
TEST_F(GameFiles, ALockThatIsNoFileIsRefused) {
  ASSERT_EQ(0, mkdir("game.lock", 0700));
  GameLock lock;
  EXPECT_TRUE(same(lockgame(lock), FileOdd, LockFile));
  ASSERT_EQ(0, rmdir("game.lock"));
  ASSERT_EQ(0, mkfifo("game.lock", 0600));
  EXPECT_TRUE(same(lockgame(lock), FileOdd, LockFile));
}

// A holder that died in the middle of its move left the move in the lock's
// journal: whoever breaks the lock makes the whole move. A journal cut
// short, or one naming anything but a cell of a map, the turn or a whole
// line of the record of the bombs in its place, is not made.
TEST_F(GameFiles, ABrokenLockMakesItsJournalsMove) {
  struct Case {
    std::string journal;
    std::string hit, turn;
    std::string moves = "";
  };
  std::string bombed = std::string(37, '0') + "2" + std::string(62, '0');
  std::string zeros(100, '0');
  const std::vector<Case> cases = {
      {"redo hit.txt 37 2 chance.txt 0 3 end\n", bombed, "3"},
      {"redo hit.txt 37 2 chance.txt 0 3 en", zeros, "2"},
      {"redo hit.txt 37 2 chance.txt 0", zeros, "2"},
      {"redo ../hit.txt 37 2 end\n", zeros, "2"},
      {"redo hit.txt 137 2 end\n", zeros, "2"},
      {"redo hit.txt 37 x end\n", zeros, "2"},
      {"", zeros, "2"},
      {"redo hit.txt 37 2 game.moves 0 1-37-2-3 chance.txt 0 3 end\n", bombed,
       "3", "1-37-2-3\n"},
      {"redo hit.txt 37 2 game.moves 5 1-37-2-3 end\n", zeros, "2"},
      {"redo hit.txt 37 2 game.moves 0 1-37-2 end\n", zeros, "2"},
      {"redo lop.txt 0 9 hit.txt 37 2 end\n", zeros, "2"},
      {"redo username.txt 0 9 end\n", zeros, "2"},
  };
  for (const Case &c : cases) {
    put("hit.txt", zeros);
    put("chance.txt", "2");
    put("game.moves", "");
    put("game.lock", holderhere(deadpid(), "1") + c.journal);
    GameLock lock;
    ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr)) << c.journal;
    EXPECT_EQ(c.hit, file("hit.txt")) << c.journal;
    EXPECT_EQ(c.turn, file("chance.txt")) << c.journal;
    EXPECT_EQ(c.moves, file("game.moves")) << c.journal;
    unlockgame(lock);
    EXPECT_FALSE(gamefileexists(LockFile));
  }
}

// A set-up that died between two of its files left their staged names in
// its lock's journal: whoever breaks the lock puts in place those still
// aside, in order, and the set-up is whole. A journal cut short, one with
// a name out of its place or order, or a name that is no staged file of
// that game file (a path, another file), moves nothing.
TEST_F(GameFiles, ABrokenLockFinishesItsJournalsSetUp) {
  struct Case {
    std::string journal; // STAGED stands for the staged names, in order
    int done;            // files the dead set-up had put in place
    bool finished;
  };
  const std::vector<Case> cases = {
      {"setup STAGED end\n", 0, true},
      {"setup STAGED end\n", 2, true},
      {"setup STAGED end\n", SetUpFileCount, true},
      {"setup STAGED en", 2, false},
      {"setup STAGED", 2, false},
      {"setup STAGED ../x end\n", 2, false},
      {"redo STAGED end\n", 2, false},
  };
  for (const Case &c : cases) {
    std::vector<std::string> staged, old;
    std::string names;
    for (int f = 0; f < SetUpFileCount; f++) {
      std::string text = "new " + std::to_string(f);
      put(setupfilename(f), "old " + std::to_string(f));
      char name[MaxStagedName];
      ASSERT_TRUE(stagegamefile(setupfilename(f), text.data(), text.size(),
                                name, sizeof name));
      staged.push_back(name);
      names += (f ? " " : "") + staged.back();
    }
    for (int f = 0; f < c.done; f++)
      ASSERT_TRUE(commitgamefile(staged[f].c_str(), setupfilename(f)));
    std::string journal = c.journal;
    journal.replace(journal.find("STAGED"), 6, names);
    put("game.lock", holderhere(deadpid(), "1") + journal);
    GameLock lock;
    ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr)) << journal;
    for (int f = 0; f < SetUpFileCount; f++) {
      bool now = c.finished || f < c.done;
      EXPECT_EQ((now ? "new " : "old ") + std::to_string(f),
                file(setupfilename(f)))
          << journal;
      EXPECT_EQ(!now, gamefileexists(staged[f].c_str())) << journal;
      removegamefile(staged[f].c_str());
    }
    unlockgame(lock);
    EXPECT_FALSE(gamefileexists(LockFile));
  }
  // Names swapped between two files are refused: each staged name must be
  // one of its own file.
  std::string swapped = holderhere(deadpid(), "1") +
                        "setup .game.moves.1.1.1.tmp"
                        " .game.id.1.1.1.tmp .username.txt.1.1.1.tmp"
                        " .lop.txt.1.1.1.tmp .mat.txt.1.1.1.tmp"
                        " .hit.txt.1.1.1.tmp .chance.txt.1.1.1.tmp end\n";
  char staged[SetUpFileCount][MaxStagedName];
  EXPECT_EQ(0, readsetupjournal(swapped.data(),
                                static_cast<long>(swapped.size()), staged));
  std::string ordered = holderhere(deadpid(), "1") +
                        "setup .game.id.1.1.1.tmp .game.moves.1.1.1.tmp"
                        " .username.txt.1.1.1.tmp .lop.txt.1.1.1.tmp"
                        " .mat.txt.1.1.1.tmp .hit.txt.1.1.1.tmp"
                        " .chance.txt.1.1.1.tmp end\n";
  EXPECT_EQ(SetUpFileCount,
            readsetupjournal(ordered.data(), static_cast<long>(ordered.size()),
                             staged));
  EXPECT_STREQ(".mat.txt.1.1.1.tmp", staged[4]);
}

// A holder held up past its lease (here: its lease set back, as after a
// stop of six seconds) that lost its lock to a copy that broke it finds
// out before it writes, and lets go of nothing; within its lease it needs
// no look at the lock.
TEST_F(GameFiles, ALostLockIsSeenByItsHolder) {
  const long long heldup = (LeaseSeconds + 1) * 1000LL;
  GameLock lock;
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  EXPECT_TRUE(lockstillheld(lock));
  EXPECT_TRUE(keeplease(lock));
  const CellChange bomb[1] = {cellchange(HitFile, 5, '9')};
  // Removed (broken by a copy that found it stale), then taken by another.
  std::remove("game.lock");
  put("game.lock", "elsewhere 1 3-3\n");
  EXPECT_FALSE(lockstillheld(lock));
  lock.renewedms -= heldup;
  EXPECT_TRUE(journalmove(lock, bomb, 1));
  EXPECT_FALSE(keeplease(lock));
  unlockgame(lock);
  EXPECT_EQ(TakingLeft, lock.state);
  EXPECT_EQ("elsewhere 1 3-3\n", file("game.lock"));
  std::remove("game.lock");
  // Marked broken by a breaker that has not removed it yet.
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  ASSERT_EQ(0, truncate("game.lock", 2048));
  lock.renewedms -= heldup;
  EXPECT_FALSE(keeplease(lock));
  unlockgame(lock);
  EXPECT_TRUE(gamefileexists(LockFile));
  std::remove("game.lock");
  // Still its own: the lease is renewed, and the lock looks fresh again.
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  makeold("game.lock", 60);
  lock.renewedms -= heldup;
  EXPECT_TRUE(journalmove(lock, bomb, 1));
  EXPECT_TRUE(keeplease(lock));
  struct stat info;
  ASSERT_EQ(0, stat("game.lock", &info));
  EXPECT_GT(info.st_mtime, time(nullptr) - 30);
  changelockstate(lock, TakingWritten);
  unlockgame(lock);
  EXPECT_FALSE(gamefileexists(LockFile));
}

// A lock whose journal is sent is never let go before every change is
// written: a copy whose code tried it (a fault of the program) ends at once
// with status 2, names both states, and leaves the lock with its journal,
// which the next taker makes.
TEST_F(GameFiles, ALockIsNeverLetGoWithItsJournalUnmade) {
  put("hit.txt", std::string(MapSize, '0'));
  GameLock lock;
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  const CellChange bomb[1] = {cellchange(HitFile, 5, '9')};
  ASSERT_TRUE(journalmove(lock, bomb, 1));
  EXPECT_EXIT(unlockgame(lock), ::testing::ExitedWithCode(2),
              "the game lock game.lock went from journaled to free, which it "
              "never may; this copy stops here and leaves the lock as it is");
  EXPECT_NE(std::string::npos,
            file("game.lock").find("\nredo hit.txt 5 9 end\n"));
  // The next taking (this process's, as a copy started again would) breaks
  // it and makes the journal.
  closegamefile(lock.file);
  GameLock next;
  ASSERT_TRUE(same(lockgame(next), FileFine, nullptr));
  EXPECT_EQ('9', file("hit.txt")[5]);
  unlockgame(next);
  EXPECT_FALSE(gamefileexists(LockFile));
}

// A lock that names this very process, which takes one lock at a time, is
// one that it held when the folder's connection dropped: its file went
// with the connection and was never let go. Taking the lock again, the
// process breaks it at once and makes the move in its journal, as the
// next copy that looks does with any holder that stopped, instead of
// waiting for itself.
TEST_F(GameFiles, ALockThisProcessLostIsBrokenByIt) {
  std::string bombed = std::string(37, '0') + "2" + std::string(62, '0');
  put("hit.txt", std::string(100, '0'));
  put("chance.txt", "2");
  put("game.lock",
      holderhere(getpid()) + "redo hit.txt 37 2 chance.txt 0 3 end\n");
  GameLock lock;
  ASSERT_TRUE(same(lockgame(lock), FileFine, nullptr));
  EXPECT_EQ(bombed, file("hit.txt"));
  EXPECT_EQ("3", file("chance.txt"));
  unlockgame(lock);
  EXPECT_FALSE(gamefileexists(LockFile));
}

// Who holds the lock, as a copy that gave up waiting names it: "HOST PID"
// (what can be shown of it), and whether that process runs, judged only
// on this machine.
TEST_F(GameFiles, TheLocksHolderIsNamedAndJudged) {
  struct Case {
    std::string lock; // "" : no lock at all
    std::string named;
    ProcessState state;
  };
  long dead = deadpid();
  std::string self = std::to_string(getpid());
  const std::vector<Case> cases = {
      {holderhere(dead, "1"), thishost() + " " + std::to_string(dead),
       ProcessGone},
      {holderhere(getpid()), thishost() + " " + self, ProcessAlive},
      {"elsewhere 12 1-1 -\n", "elsewhere 12", ProcessElsewhere},
      {"bad\033[2J 12 1-1 -\n", "bad", ProcessElsewhere},
      {"nobody\n", "", ProcessElsewhere},
      {"", "", ProcessElsewhere},
      // A line of hundreds of characters is cut to what a message shows.
      {std::string(300, 'h') + " 12 1-1 -\n", std::string(80, 'h'),
       ProcessElsewhere},
  };
  for (const Case &c : cases) {
    if (c.lock.empty())
      std::remove("game.lock");
    else
      put("game.lock", c.lock);
    char holder[160] = "unchanged";
    EXPECT_EQ(c.state, lockholder(holder, sizeof holder)) << c.lock;
    EXPECT_EQ(c.named, holder) << c.lock;
  }
}
