// A copy that holds the game lock and is stopped in the middle of its move
// (a debugger, a laptop's sleep, a network that stalls) while another copy
// places its ships and bombs. The stopped copy is `client` followed by the
// test (ptrace) and stopped just before it writes its move, the write held
// back; its lock is then made to look twelve seconds old, and its clocks
// are moved on twelve seconds (bin/fakeclock) before it goes on, as after a
// stop of that length. No ship or bomb of either copy is lost: a copy on
// the same machine waits for the stopped one, whose process is alive; a
// copy on another machine (here: another host name, in a UTS namespace of
// its own) breaks the lock, and the stopped copy, once continued, says
// plainly that its move was not made and makes it again on the maps as
// they are then.
//
// A laptop that sleeps in the middle of a move is the same stop, but for
// its clocks: the clock that counts the sleep (CLOCK_BOOTTIME) moves on,
// the monotonic clock does not. The lease must count the sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "harness.h"
#include "proc.h"

namespace {

// How long the stopped copy is held up: longer than a holder's lease
// (LeaseSeconds) and than the age at which a lock elsewhere is broken.
const int HeldSeconds = 12;

// Past a holder's lease (five seconds), not yet as long as any copy
// elsewhere waits before it breaks a lock.
const int LeaseRunsOut = 6;

const std::string AShips = "1 1 2 2 3 3\n";
const std::string BShips = "4 4 5 5 6 6\n";
const std::string Lost = "client: this copy was held up and lost the game "
                         "lock during its move: the placing of the ships was "
                         "not made";
const std::string LostMade = "client: this copy was held up and lost the "
                             "game lock during its move: the placing of the "
                             "ships was made";

// The last change of each game file, to the nanosecond, with its size: a
// write changes it even when it writes what was there.
std::string changesof(const std::string &folder) {
  std::string changes;
  for (const char *name : GameFileNames) {
    struct stat info = {};
    stat((folder + "/" + name).c_str(), &info);
    changes += std::string(name) + " " + std::to_string(info.st_mtim.tv_sec) +
               "." + std::to_string(info.st_mtim.tv_nsec) + " " +
               std::to_string(info.st_size) + "\n";
  }
  return changes;
}

// Sets the times of the game files a minute back, so that a write to any
// of them shows in changesof.
void settimesback(const std::string &folder) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  for (const char *name : GameFileNames)
    utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0);
}

// Sets the lock's time `seconds` back, as if its holder had been stopped
// that long.
void makeold(const std::string &folder, int seconds) {
  settimeback(folder + "/" + LockFile, seconds);
}

class Stall : public ::testing::Test {
protected:
  void SetUp() override {
    folder = makefolder();
    ASSERT_FALSE(folder.empty());
    // Player 2 has the first turn, so the other copy bombs while the
    // stopped one has not placed its ships yet.
    ASSERT_EQ(0, runnewgame(folder, {"--first", "2", "abc", "xyz"}));
  }
  void TearDown() override {
    if (stopped) {
      kill(stoppedpid, SIGKILL);
      kill(stopped->pid(), SIGKILL);
    }
    removefolder(folder);
  }
  // Player 1's copy (`stopped`, process `stoppedpid`), at its sign-in
  // prompt, signs in and enters its ships, and is stopped holding the lock
  // just before its `write`-th write of the placing (writeofamove: 1 is
  // its journal, 2 to 4 its cells).
  void placeandhold(int write) {
    stopped->type("abc\n");
    ASSERT_TRUE(stopped->waitfor(PlacePrompt)) << stopped->output();
    ASSERT_TRUE(stopped->follow(stoppedpid))
        << "the copy cannot be followed (ptrace)";
    stopped->type(AShips);
    ASSERT_EQ(write - 1, stopped->stopatwrite(write, writeofamove))
        << stopped->output();
    ASSERT_TRUE(waitstopped(stoppedpid)) << stopped->output();
  }

  // Player 1 signs in and enters its ships, and its copy is stopped
  // holding the lock just before its `write`-th write of the placing
  // (writeofamove: 1 is its journal, 2 to 4 its cells). `space`: the copy
  // runs in a process-number space of its own (with a /proc of its own),
  // under this machine's host name. `age`: the lock is then made to look
  // that old.
  void stopwhileplacing(bool space = false, int age = HeldSeconds,
                        int write = 1) {
    PtyOptions options;
    options.workdir = folder;
    options.faketime = false;
    if (space) {
      // A shell is the space's first process, and the copy its child.
      options.args = {"--pid",
                      "--fork",
                      "--mount-proc",
                      "/bin/sh",
                      "-c",
                      "\"$0\" \"$@\"; exit $?",
                      programpath("fakeclock"),
                      "--sleepable",
                      programpath("client")};
      stopped.reset(new PtySession("/usr/bin/unshare", options));
    } else {
      options.sleepable = true;
      stopped.reset(new PtySession(programpath("client"), options));
    }
    ASSERT_TRUE(stopped->waitfor(IdPrompt));
    stoppedpid = stopped->pid();
    if (space) {
      std::vector<pid_t> shell = childrenof(stopped->pid());
      ASSERT_EQ(1u, shell.size());
      // The clock tracer's own helper may stand beside the copy for a
      // moment: the copy is the child that runs the client.
      stoppedpid = 0;
      for (pid_t child : childrenof(shell[0]))
        if (readfile("/proc/" + std::to_string(child), "comm") == "client\n")
          stoppedpid = child;
      ASSERT_GT(stoppedpid, 0);
    }
    ASSERT_NO_FATAL_FAILURE(placeandhold(write));
    held = readfile(folder, LockFile);
    ASSERT_FALSE(held.empty());
    if (age > 0)
      makeold(folder, age);
  }
  // Both fleets are on the map, whole, and nothing but the game's files is
  // left in the folder.
  void bothfleetswhole() {
    std::string map = readfile(folder, ShipFile);
    EXPECT_EQ(mapwith({{1, 1}, {2, 2}, {3, 3}}, '1',
                      mapwith({{4, 4}, {5, 5}, {6, 6}}, '2')),
              map);
    for (const std::string &name : listfolder(folder))
      EXPECT_TRUE(gamefoldername(name)) << "left in the folder: " << name;
  }

  // Player 1 signs in and places its ships in a copy whose clocks the test
  // can move (`stopped`), on this machine.
  void player1places() {
    PtyOptions options;
    options.workdir = folder;
    options.faketime = false;
    options.sleepable = true;
    stopped.reset(new PtySession(programpath("client"), options));
    stoppedpid = stopped->pid();
    ASSERT_TRUE(join(*stopped, "abc", AShips)) << stopped->output();
  }

  // Player 1 places (`stopped`, on this machine), player 2 (`other`, on
  // another machine when `elsewhere`) places and bombs 9 9, and player 1,
  // followed, types its bomb 8 8: the test then holds or fails a call of
  // that move.
  void player1bombs(std::unique_ptr<PtySession> &other, bool elsewhere) {
    ASSERT_NO_FATAL_FAILURE(player1places());
    other = elsewhere ? startelsewhere(folder) : startclient(folder);
    ASSERT_TRUE(join(*other, "xyz", BShips)) << other->output();
    ASSERT_TRUE(bomb(*other, 9, 9)) << other->output();
    wake(*stopped);
    ASSERT_TRUE(stopped->waitfor(BombPrompt)) << stopped->output();
    ASSERT_TRUE(stopped->follow()) << "the copy cannot be followed (ptrace)";
    stopped->type(cell(8, 8));
  }

  // The stopped copy goes on, its clocks moved on by `seconds` as over a
  // stop (or with `asleep`, a sleep of the machine) that long.
  void goon(int seconds = HeldSeconds, bool asleep = false) {
    ASSERT_TRUE(moveclocks(stoppedpid, seconds, asleep))
        << "the copy's clocks cannot be moved (ptrace)";
    kill(stoppedpid, SIGCONT);
  }

  // The other copy has broken the lock, placed and bombed 9 9: the stopped
  // copy, continued, says that its placing was not made, places again and
  // has the turn; neither fleet lost a ship.
  void continuedlosesnothing() {
    ASSERT_NO_FATAL_FAILURE(goon());
    ASSERT_TRUE(stopped->waitfor(Lost)) << stopped->output();
    ASSERT_TRUE(stopped->waitfor(BombPrompt)) << stopped->output();
    bothfleetswhole();
    EXPECT_EQ(mapwith({{9, 9}}, '9'), readfile(folder, HitFile));
    EXPECT_EQ("1", readfile(folder, TurnFile));
  }

  std::string folder;
  std::unique_ptr<PtySession> stopped;
  pid_t stoppedpid = 0;
  std::string held;
};

// The other copy on the same machine: the stopped copy's process is alive,
// so its lock is never broken, however old it looks. The other copy waits,
// and both fleets go on the map once the stopped copy goes on: past its
// lease, it renews it and finds the lock still its own.
TEST_F(Stall, ACopyOnThisMachineWaitsForAStoppedHolder) {
  ASSERT_NO_FATAL_FAILURE(stopwhileplacing());
  std::unique_ptr<PtySession> other = startclient(folder);
  ASSERT_TRUE(other->waitfor(IdPrompt));
  other->type("xyz\n");
  ASSERT_TRUE(other->waitfor("client: waiting for the game lock game.lock..."))
      << other->output();
  EXPECT_EQ(held, readfile(folder, LockFile));
  EXPECT_EQ(std::string::npos, other->output().find("removed the lock"));

  ASSERT_NO_FATAL_FAILURE(goon());
  ASSERT_TRUE(stopped->waitfor(FirstWait)) << stopped->output();
  ASSERT_TRUE(other->waitfor(PlacePrompt)) << other->output();
  other->type(BShips);
  EXPECT_EQ(std::string::npos, stopped->output().find("lost the game lock"));
  ASSERT_TRUE(bomb(*other, 9, 9)) << other->output();
  bothfleetswhole();
  EXPECT_EQ(mapwith({{9, 9}}, '9'), readfile(folder, HitFile));
}

// The other copy on another machine: it breaks the lock that looks twelve
// seconds old (and that the stopped copy, its clocks twelve seconds on,
// finds past its lease), places its ships and bombs. The stopped copy,
// continued, finds its lock lost before it wrote anything, says that its
// placing was not made, and places its ships on the map as it is now.
TEST_F(Stall, AStoppedHolderElsewhereLosesNothing) {
  if (!elsewherepossible())
    GTEST_SKIP() << "unshare --uts is not permitted here (it needs root), so "
                    "no copy can run under another host name";
  ASSERT_NO_FATAL_FAILURE(stopwhileplacing());
  std::unique_ptr<PtySession> other = startelsewhere(folder);
  ASSERT_TRUE(join(*other, "xyz", BShips)) << other->output();
  EXPECT_NE(std::string::npos,
            other->output().find("client: removed the lock game.lock of a "
                                 "copy that stopped"))
      << other->output();
  ASSERT_TRUE(bomb(*other, 9, 9)) << other->output();

  ASSERT_NO_FATAL_FAILURE(continuedlosesnothing());
}

// A copy in a process-number space of its own under this very host name
// (a container, a Linux system inside Windows): its process number means
// nothing here, so its lock is judged by its age, as one elsewhere. Held
// up for a moment, its lock is waited for, not broken; once the lock has
// not changed for longer than any holder keeps it, it is broken, and the
// held copy, continued, loses nothing.
TEST_F(Stall, AHolderInAnotherProcessSpaceWithThisHostName) {
  if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") !=
      0)
    GTEST_SKIP() << "unshare --pid is not permitted here (it needs root), so "
                    "no copy can run in a process-number space of its own";
  ASSERT_NO_FATAL_FAILURE(stopwhileplacing(true, 0));
  std::unique_ptr<PtySession> other = startclient(folder);
  ASSERT_TRUE(other->waitfor(IdPrompt));
  other->type("xyz\n");
  ASSERT_TRUE(other->waitfor(LockWait)) << other->output();
  EXPECT_EQ(held, readfile(folder, LockFile));
  EXPECT_EQ(std::string::npos, other->output().find("removed the lock"));

  makeold(folder, HeldSeconds);
  ASSERT_TRUE(other->waitfor("client: removed the lock game.lock of a copy "
                             "that stopped"))
      << other->output();
  ASSERT_TRUE(other->waitfor(PlacePrompt)) << other->output();
  other->type(BShips);
  ASSERT_TRUE(other->waitfor(FirstWait)) << other->output();
  ASSERT_TRUE(bomb(*other, 9, 9)) << other->output();

  ASSERT_NO_FATAL_FAILURE(continuedlosesnothing());
}

// A laptop that sleeps for an hour in the middle of its placing, holding
// the lock: its clock that counts the sleep (CLOCK_BOOTTIME, which the
// lease is timed by) moves on an hour, its monotonic clock does not. A
// copy on another machine meanwhile breaks its lock (unchanged for an
// hour), makes the move in its journal if it has one, places and bombs;
// then a copy takes the lock (here the test itself). The slept copy wakes:
// it must find its lock lost, write nothing into the game files, leave the
// lock that is now another's alone, and, once that lock is let go, say
// whether its placing was made (it was, by the breaker, when its journal
// was written) and go on with both fleets whole.
struct SleepCase {
  int write; // the slept copy sleeps just before this write (writeofamove)
  bool made; // its placing was made by the copy that broke its lock
};

class Sleep : public Stall, public ::testing::WithParamInterface<SleepCase> {};

const int SleptSeconds = 3600;

TEST_P(Sleep, ALaptopThatSleptInItsMoveWritesNothingOnItsLostLock) {
  if (!elsewherepossible())
    GTEST_SKIP() << "unshare --uts is not permitted here (it needs root), so "
                    "no copy can run under another host name";
  const SleepCase &given = GetParam();
  ASSERT_NO_FATAL_FAILURE(stopwhileplacing(false, SleptSeconds, given.write));
  std::unique_ptr<PtySession> other = startelsewhere(folder);
  ASSERT_TRUE(join(*other, "xyz", BShips)) << other->output();
  EXPECT_NE(std::string::npos, other->output().find(LockRemoved))
      << other->output();
  ASSERT_TRUE(bomb(*other, 9, 9)) << other->output();

  holdlock(folder);
  std::string ours = readfile(folder, LockFile);
  settimesback(folder);
  std::string before = changesof(folder);
  ASSERT_NO_FATAL_FAILURE(goon(SleptSeconds, true));
  // Awake, it waits for the lock that is now another's.
  EXPECT_TRUE(stopped->waitfor(LockWait)) << stopped->output();
  EXPECT_EQ(before, changesof(folder))
      << "the slept copy wrote into the game files on its lost lock";
  EXPECT_EQ(ours, readfile(folder, LockFile));

  droplock(folder);
  ASSERT_TRUE(stopped->waitfor(given.made ? LostMade : Lost))
      << stopped->output();
  ASSERT_TRUE(stopped->waitfor(BombPrompt)) << stopped->output();
  bothfleetswhole();
  EXPECT_EQ(mapwith({{9, 9}}, '9'), readfile(folder, HitFile));
  EXPECT_EQ("1", readfile(folder, TurnFile));
}

// Asleep before its journal (the move not made) and after its journal and
// its first ship (made by the breaker from the journal).
INSTANTIATE_TEST_SUITE_P(
    Stall, Sleep, ::testing::Values(SleepCase{1, false}, SleepCase{3, true}),
    [](const ::testing::TestParamInfo<SleepCase> &info) {
      return std::string(info.param.made ? "AfterItsJournal"
                                         : "BeforeItsJournal");
    });

// The programs that players get read no variable of the tests: no stop
// in the middle of a move is built into them (the tests stop a copy from
// outside, with ptrace).
TEST(ReleasedPrograms, HoldNoTestHook) {
  for (const char *program : {"client", "newgame", "solo"}) {
    std::string bytes = readwhole(programpath(program));
    ASSERT_LT(100000u, bytes.size()) << program << " could not be read";
    for (const char *hook : {"GAME_STOP_IN_MOVE", "stopfortest"})
      EXPECT_EQ(std::string::npos, bytes.find(hook)) << program << ": " << hook;
  }
}

} // namespace

// A write of a bomb held on its way to the folder (a network that stops in
// the middle of a request), while a copy on another machine breaks the
// lock that looks old: the held write lands afterwards, late. A late turn
// (chance.txt's digit) must not hand the turn back, for the turn is read
// from the record of the bombs, where a late write only writes again what
// the breaker wrote from the journal. A late journal lands in a lock that
// is no longer the game's: the bomb was not made, and nothing changes.
struct LateCase {
  const char *what;
  bool (*held)(const FollowedWrite &write);
  bool made; // the breaker made the bomb from its journal
};

class LateWrite : public Stall, public ::testing::WithParamInterface<LateCase> {
protected:
  // Player 2 (`other`, on another machine) and player 1 (`stopped`) have
  // placed, player 2 has bombed 9 9, and player 1 bombs 8 8 and is stopped
  // before the write that `held` picks.
  void bombandstop(std::unique_ptr<PtySession> &other) {
    ASSERT_NO_FATAL_FAILURE(player1bombs(other, true));
    ASSERT_EQ(0, stopped->stopatwrite(1, GetParam().held)) << stopped->output();
    ASSERT_TRUE(waitstopped(stoppedpid)) << stopped->output();
    makeold(folder, HeldSeconds);
  }
};

bool turnwrite(const FollowedWrite &write) { return write.file == TurnFile; }

bool journalwrite(const FollowedWrite &write) {
  return write.file == LockFile && writeofamove(write);
}

TEST_P(LateWrite, ALateWriteUndoesNoMove) {
  if (!elsewherepossible())
    GTEST_SKIP() << "unshare --uts is not permitted here (it needs root), so "
                    "no copy can run under another host name";
  const LateCase &given = GetParam();
  std::unique_ptr<PtySession> other;
  ASSERT_NO_FATAL_FAILURE(bombandstop(other));
  // The other copy's next look finds the lock, old, and breaks it.
  wake(*other);
  ASSERT_TRUE(other->waitfor(LockRemoved)) << other->output();
  std::string bombs = mapwith({{9, 9}}, '9');
  if (given.made) {
    bombs = mapwith({{8, 8}, {7, 7}}, '9', bombs);
    ASSERT_TRUE(bomb(*other, 7, 7)) << other->output();
  }
  ASSERT_NO_FATAL_FAILURE(goon());
  ASSERT_TRUE(stopped->waitfor(
      std::string("client: this copy was held up and lost the game lock "
                  "during its move: the bomb ") +
      (given.made ? "was made" : "was not made")))
      << stopped->output();
  // The turn is player 1's: the late write gave it back to nobody.
  ASSERT_TRUE(stopped->waitfor(BombPrompt)) << stopped->output();
  EXPECT_EQ(bombs, readfile(folder, HitFile));
  EXPECT_EQ(given.made ? "2-99-9-1\n1-88-9-2\n2-77-9-1\n" : "2-99-9-1\n",
            bomblines(readfile(folder, MovesFile)));
  stopped->type(cell(0, 9));
  ASSERT_TRUE(stopped->waitfor(Waiting)) << stopped->output();
  EXPECT_EQ("2", readfile(folder, TurnFile));
  wake(*other);
  ASSERT_TRUE(bomb(*other, 0, 8)) << other->output();
  bothfleetswhole();
}

INSTANTIATE_TEST_SUITE_P(
    Stall, LateWrite,
    ::testing::Values(LateCase{"turn", turnwrite, true},
                      LateCase{"journal", journalwrite, false}),
    [](const ::testing::TestParamInfo<LateCase> &info) {
      return std::string(info.param.what) == "turn" ? "TheTurn" : "TheJournal";
    });

// Two accounts of one machine play in one folder, the second in a mount
// space of its own whose /proc hides other accounts' processes (hidepid=2,
// usual on shared servers: a fresh mount of /proc in a private mount
// space, the machine's own left as it is). The first account's copy holds
// the lock, stopped just before its placing's journal; the second's cannot
// see that process, and must not take it for ended: it judges the lock by
// its age, waits for it, and places once the holder, continued, lets go.
TEST_F(Stall, AHolderOfAnotherAccountHiddenFromTheLookerIsWaitedFor) {
  if (geteuid() != 0 ||
      std::system("unshare -m --propagation private sh -c 'mount -t proc -o "
                  "hidepid=2 proc /proc' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "two accounts and a /proc of its own need root here";
  // Both accounts write every file of the folder.
  ASSERT_EQ(0, chmod(folder.c_str(), 0777));
  for (const std::string &name : listfolder(folder))
    ASSERT_EQ(0, chmod((folder + "/" + name).c_str(), 0666)) << name;
  const std::string asaccount = "umask 0; exec setpriv --reuid=$1 --regid=$1 "
                                "--clear-groups \"$0\"";
  PtyOptions first;
  first.workdir = folder;
  first.faketime = false;
  first.args = {"-c", asaccount, programpath("client"), "60001"};
  stopped.reset(new PtySession("/bin/sh", first));
  ASSERT_TRUE(stopped->waitfor(IdPrompt)) << stopped->output();
  stoppedpid = stopped->pid();
  ASSERT_NO_FATAL_FAILURE(placeandhold(1));

  PtyOptions second;
  second.workdir = folder;
  second.faketime = false;
  second.args = {"-m",
                 "--propagation",
                 "private",
                 "sh",
                 "-c",
                 "mount -t proc -o hidepid=2 proc /proc && " + asaccount,
                 programpath("client"),
                 "60002"};
  std::unique_ptr<PtySession> other(new PtySession("/usr/bin/unshare", second));
  ASSERT_TRUE(other->waitfor(IdPrompt)) << other->output();
  other->type("xyz\n");
  // Its sign-in reads the maps under the lock, which is there.
  ASSERT_EQ(0, other->waitforany({LockWait, LockRemoved})) << other->output();
  kill(stoppedpid, SIGCONT);
  ASSERT_TRUE(stopped->waitfor(FirstWait)) << stopped->output();
  ASSERT_TRUE(other->waitfor(PlacePrompt)) << other->output();
  other->type(BShips);
  ASSERT_TRUE(other->waitfor(BombPrompt)) << other->output();
  EXPECT_EQ(std::string::npos, other->output().find(LockRemoved))
      << other->output();
  bothfleetswhole();
}

// A host name with a blank in it ("my box"): the lock's first line is
// words between blanks, and its holder must still be judged by its process
// on its own machine. A copy killed holding the lock, after its journal,
// has the lock broken at once by the next copy there, its journal made, and
// not only once the lock is old.
TEST_F(Stall, AHostNameWithABlankIsJudgedByItsProcess) {
  if (!elsewherepossible())
    GTEST_SKIP() << "unshare --uts is not permitted here (it needs root), so "
                    "no copy can run under another host name";
  stopped = startelsewhere(folder, "my box");
  ASSERT_TRUE(stopped->waitfor(IdPrompt)) << stopped->output();
  stoppedpid = stopped->pid();
  ASSERT_NO_FATAL_FAILURE(placeandhold(2));
  kill(stoppedpid, SIGKILL);
  stopped->wait();
  std::unique_ptr<PtySession> other = startelsewhere(folder, "my box");
  ASSERT_TRUE(other->waitfor(IdPrompt)) << other->output();
  other->type("xyz\n");
  ASSERT_EQ(0, other->waitforany({LockRemoved, LockWait})) << other->output();
  ASSERT_TRUE(other->waitfor(PlacePrompt)) << other->output();
  EXPECT_EQ(mapwith({{1, 1}, {2, 2}, {3, 3}}, '1'), readfile(folder, ShipFile));
  EXPECT_NE(std::string::npos, other->output().find("(my_box "))
      << other->output();
}

// A call that fails once after a bomb's journal, as a share answers one
// call with an I/O error: a write of the move (here the bomb's line of the
// record), or, for a copy held up in its move past its lease, the renewal
// of the lease. The copy takes nothing back and does not let go of the
// lock with the journal in it (that left the bomb on the map without its
// line in the record, the turn not passed); it leaves the lock, breaks it
// itself at once, makes the bomb whole from the journal, and says so.
struct FailedCallCase {
  const char *name;
  bool heldup; // held up past its lease before the failing call
  // The write that fails; held up, the renewal of the lease (a write of
  // the lock at its start).
  bool (*failed)(const FollowedWrite &write);
  const char *told;
};

void PrintTo(const FailedCallCase &given, std::ostream *out) {
  *out << given.name;
}

bool hitwrite(const FollowedWrite &write) { return write.file == HitFile; }

bool recordwrite(const FollowedWrite &write) { return write.file == MovesFile; }

class FailedCall : public Stall,
                   public ::testing::WithParamInterface<FailedCallCase> {};

TEST_P(FailedCall, AfterTheJournalLeavesNoHalfMove) {
  const FailedCallCase &given = GetParam();
  std::unique_ptr<PtySession> other;
  ASSERT_NO_FATAL_FAILURE(player1bombs(other, false));
  if (given.heldup) {
    // Stopped at its first change, its clocks moved past its lease.
    ASSERT_EQ(0, stopped->stopatwrite(1, hitwrite)) << stopped->output();
    ASSERT_TRUE(waitstopped(stoppedpid)) << stopped->output();
    ASSERT_TRUE(moveclocksandfail(stoppedpid, LeaseRunsOut, LockFile, 0, EIO))
        << "the copy's clocks cannot be moved (ptrace)";
    kill(stoppedpid, SIGCONT);
  } else {
    ASSERT_EQ(0, stopped->failatwrite(given.failed, EIO)) << stopped->output();
  }
  ASSERT_TRUE(stopped->waitfor(given.told)) << stopped->output();
  ASSERT_TRUE(stopped->waitfor(Waiting)) << stopped->output();
  EXPECT_EQ(mapwith({{9, 9}, {8, 8}}, '9'), readfile(folder, HitFile));
  EXPECT_EQ("2-99-9-1\n1-88-9-2\n", bomblines(readfile(folder, MovesFile)));
  EXPECT_EQ("2", readfile(folder, TurnFile));
  for (const std::string &name : listfolder(folder))
    EXPECT_TRUE(gamefoldername(name)) << "left in the folder: " << name;
  wake(*other);
  ASSERT_TRUE(bomb(*other, 7, 7)) << other->output();
  bothfleetswhole();
}

INSTANTIATE_TEST_SUITE_P(
    Stall, FailedCall,
    ::testing::Values(
        FailedCallCase{"TheRecordsWrite", false, recordwrite,
                       "client: a write of this copy's bomb failed after its "
                       "journal: the bomb was made from the journal"},
        FailedCallCase{"TheRenewalOfALeaseRunOut", true, nullptr,
                       "client: this copy was held up and lost the game lock "
                       "during its move: the bomb was made"}),
    [](const ::testing::TestParamInfo<FailedCallCase> &info) {
      return std::string(info.param.name);
    });

// A copy that breaks a stale lock is held up after judging it and before
// it marks it and moves it aside; meanwhile the stale lock and its break file
// are broken by another copy and a new lock is made, live (here the test's
// own). The held breaker must leave the live lock in its place: held for
// longer than a lease, it gives up and judges anew; held for a moment
// only (its rename then moves the live lock aside), it finds that what it
// moved is not the lock it judged and puts it back, replacing nothing.
struct BreakerCase {
  const char *name;
  int heldseconds; // how long the breaker's clocks move on while it is held
  bool putback;    // it renamed the live lock and put it back
};

class HeldBreaker : public Stall,
                    public ::testing::WithParamInterface<BreakerCase> {};

TEST_P(HeldBreaker, LeavesALiveLockInItsPlace) {
  const BreakerCase &given = GetParam();
  ASSERT_NO_FATAL_FAILURE(player1places());
  // A lock left by a copy on another machine that died, long ago.
  ASSERT_TRUE(writefile(folder, LockFile, "another-machine 4242 7-1 -\n"));
  makeold(folder, HeldSeconds);
  ASSERT_TRUE(stopped->follow()) << "the copy cannot be followed (ptrace)";
  wake(*stopped);
  ASSERT_EQ(0, stopped->stopatcut()) << stopped->output();
  ASSERT_TRUE(waitstopped(stoppedpid)) << stopped->output();
  // The breaker judged the lock and marked it; another breaker removes
  // both, and a copy takes the lock.
  ASSERT_EQ(0, std::remove((folder + "/" + BreakFile).c_str()));
  ASSERT_EQ(0, std::remove((folder + "/" + LockFile).c_str()));
  holdlock(folder);
  std::string live = readfile(folder, LockFile);

  ASSERT_NO_FATAL_FAILURE(goon(given.heldseconds));
  // Back at its look, the breaker waits for the live lock.
  ASSERT_TRUE(stopped->waitfor(LockWait)) << stopped->output();
  EXPECT_EQ(live, readfile(folder, LockFile));
  EXPECT_EQ(std::string::npos, stopped->output().find(LockRemoved))
      << stopped->output();
  EXPECT_EQ(given.putback, stopped->output().find(
                               "client: put back the game lock "
                               "game.lock of another copy, which a late "
                               "break had moved aside") != std::string::npos)
      << stopped->output();
  droplock(folder);
  std::unique_ptr<PtySession> other = startclient(folder);
  ASSERT_TRUE(join(*other, "xyz", BShips)) << other->output();
  ASSERT_TRUE(bomb(*other, 9, 9)) << other->output();
  wake(*stopped);
  ASSERT_TRUE(stopped->waitfor(BombPrompt)) << stopped->output();
  bothfleetswhole();
}

INSTANTIATE_TEST_SUITE_P(Stall, HeldBreaker,
                         ::testing::Values(BreakerCase{"PastItsLease",
                                                       HeldSeconds, false},
                                           BreakerCase{"ForAMoment", 0, true}),
                         [](const ::testing::TestParamInfo<BreakerCase> &info) {
                           return std::string(info.param.name);
                         });

// A copy that breaks the lock of a copy that died elsewhere in the middle
// of its bomb is held up just before it writes the journal's first change,
// for longer than a lease; meanwhile the lock and the break file go, as
// another breaker's doing, and newgame --force sets up a new game. The held
// breaker's writes, once it goes on, land in the files of the game its
// journal was made in, which the new game has replaced: the new game's
// files stay as newgame made them.
TEST_F(Stall, AHeldBreakerWritesNothingIntoANewGame) {
  ASSERT_NO_FATAL_FAILURE(player1places());
  // Player 2 on another machine died after the journal of its bomb 9 9.
  ASSERT_TRUE(writefile(folder, LockFile,
                        "another-machine 4242 7-1 -\nredo hit.txt 99 9 "
                        "game.moves 0 2-99-9-1 chance.txt 0 1 end\n"));
  makeold(folder, HeldSeconds);
  ASSERT_TRUE(stopped->follow()) << "the copy cannot be followed (ptrace)";
  wake(*stopped);
  ASSERT_EQ(0, stopped->stopatwrite(1, [](const FollowedWrite &write) {
    return write.file == HitFile;
  })) << stopped->output();
  ASSERT_TRUE(waitstopped(stoppedpid)) << stopped->output();
  ASSERT_EQ(0, std::remove((folder + "/" + BreakFile).c_str()));
  ASSERT_EQ(0, std::remove((folder + "/" + LockFile).c_str()));
  ASSERT_EQ(0, runnewgame(folder, {"--force", "--first", "2", "abc", "xyz"}));
  std::string hit = readfile(folder, HitFile);
  std::string moves = readfile(folder, MovesFile);
  std::string turn = readfile(folder, TurnFile);
  ASSERT_EQ(std::string(MapSize, '0'), hit.substr(0, MapSize));

  ASSERT_NO_FATAL_FAILURE(goon());
  wake(*stopped);
  ASSERT_TRUE(stopped->waitfor("client: a new game was set up in this "
                               "folder; this copy's game is over, and it "
                               "wrote nothing into the new one"))
      << stopped->output();
  EXPECT_EQ(2, finish(*stopped)) << stopped->output();
  EXPECT_EQ(hit, readfile(folder, HitFile));
  EXPECT_EQ(moves, readfile(folder, MovesFile));
  EXPECT_EQ(turn, readfile(folder, TurnFile));
  EXPECT_EQ("", bomblines(readfile(folder, MovesFile)));
}

// newgame --force over a game is held up right after it wrote the names of
// its staged files into its lock, before it put any in place, for longer
// than a lock is kept. A copy on another machine breaks the lock and puts
// the set-up's files in place from that journal, so it finds the new game
// whole, never the new game.id beside the old maps. newgame, continued on
// its own clock (as after a stall of its network, not a sleep), finds its
// first staged file gone and its lock lost, takes the lock again, sees all
// its files gone into place, and says that the copy that broke its lock
// set the game up.
TEST_F(Stall, ASetUpHeldAfterItsJournalIsFinishedByTheCopyThatBreaksIt) {
  if (!elsewherepossible())
    GTEST_SKIP() << "unshare --uts is not permitted here (it needs root), so "
                    "no copy can run under another host name";
  std::string oldlist = readfile(folder, PlayerListFile);
  PtyOptions options;
  options.followed = true;
  stopped = startin(folder, "newgame",
                    {"--force", "--first", "1", "pqr", "stu"}, options);
  stoppedpid = stopped->pid();
  // The journal is the set-up's one write into its lock after the
  // holder's line: stopped at the call right after it.
  ASSERT_EQ(1, stopped->stopatwrite(2, writeofamove)) << stopped->output();
  ASSERT_TRUE(waitstopped(stoppedpid)) << stopped->output();
  ASSERT_NE(std::string::npos, readfile(folder, LockFile).find("\nsetup "));
  EXPECT_EQ(oldlist, readfile(folder, PlayerListFile));
  makeold(folder, HeldSeconds);

  std::unique_ptr<PtySession> other = startelsewhere(folder);
  ASSERT_TRUE(other->waitfor(IdPrompt)) << other->output();
  other->type("abc\n");
  // Placement looks at the lock, finds it old and breaks it: the set-up
  // made, the game is not this copy's any more.
  ASSERT_TRUE(other->waitfor("a new game was set up in this folder"))
      << other->output();
  EXPECT_NE(std::string::npos, other->output().find(LockRemoved))
      << other->output();
  EXPECT_EQ(2, finish(*other)) << other->output();
  const std::vector<std::string> newfiles = {
      "pqrstu", "2", std::string(MapSize, '0'), std::string(MapSize, '0'), "1"};
  for (int f = 0; f < GameFileCount; f++)
    EXPECT_EQ(newfiles[static_cast<std::size_t>(f)],
              readfile(folder, GameFileNames[f]))
        << GameFileNames[f];

  kill(stoppedpid, SIGCONT);
  EXPECT_EQ(0, finish(*stopped)) << stopped->output();
  EXPECT_NE(std::string::npos,
            stopped->output().find("the copy that broke the lock put the "
                                   "set-up's files in place"))
      << stopped->output();
  for (int f = 0; f < GameFileCount; f++)
    EXPECT_EQ(newfiles[static_cast<std::size_t>(f)],
              readfile(folder, GameFileNames[f]))
        << GameFileNames[f];
  for (const std::string &name : listfolder(folder))
    EXPECT_TRUE(gamefoldername(name)) << "left in the folder: " << name;
}
