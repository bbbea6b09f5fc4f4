// A game folder shared over sshfs whose connection drops: the sshfs
// process of one mount is killed (as when the server goes away), and every
// call on that mount then fails with "Transport endpoint is not
// connected". A copy on that mount waits for its turn, waits for the game
// lock, or is stopped in the middle of its move (followed with ptrace, and
// held just before it writes its bomb) when the folder goes. Each copy
// must say at once, in one line, that the folder cannot be reached, never
// that it waits for the lock nor that the lock should be removed; it tries
// again every second and, after 30 seconds without the folder, ends with
// status 2 saying so. Those 30 seconds pass on the copy's own clocks: it
// runs sleepable, and the test moves its clocks on (bin/fakeclock), 28
// seconds while it watches the copy try on, then 2 more, after which the
// copy's next try gives up. A move cut off after its journal is said to
// be made by the next copy that takes the lock, and is made by it: the
// other player's copy on the other mount.
//
// With the mounts made to reconnect (the README's sshfs line), the server
// itself goes away (its sshd and every connection to it killed: calls then
// fail with an I/O error) and comes back within the 30 seconds: the copy
// that waited goes on, and the copy cut off in its move makes the move
// itself at its next look, from the journal of the lock it lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "harness.h"
#include "sharedfolder.h"

namespace {

const std::string CutOff =
    "client: the game folder cannot be reached (the connection to the share "
    "that holds it is lost); trying again every second for 30 seconds...";
const std::string GaveUp =
    "client: the game folder cannot be reached (the connection to the share "
    "that holds it is lost); the game cannot go on";
const std::string MoveKept =
    "client: the game folder was cut off in the middle of this copy's move, "
    "after its journal: the next copy that takes the lock game.lock makes "
    "the move";

// How soon a copy must say that the folder went: well within the second
// after which a copy says that it waits for the lock.
const int AtOnceMs = 5000;

// How far a cut-off copy's clocks are moved on before its 30 seconds are
// up, and how long the test then watches it try on (a try a second) at
// most: until its clock may show 30 seconds since the cut, less a margin.
const int EarlySeconds = 28;
const int MarginMs = 300;
// Once its clock shows 30 seconds, how soon the copy must give up: at its
// next try, or one of the few after on a busy machine, while its clock
// shows less than 40.
const int GiveUpMs = 5000;

long long nowms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The sshfs process that serves `mount`: the one whose command line names
// the mount as one of its arguments (the harness started it, for this
// test alone). 0 when there is none.
pid_t sshfsof(const std::string &mount) {
  DIR *proc = opendir("/proc");
  pid_t found = 0;
  while (dirent *entry = proc ? readdir(proc) : nullptr) {
    pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0 ||
        readwhole("/proc/" + std::to_string(pid) + "/comm") != "sshfs\n")
      continue;
    std::string line = readwhole("/proc/" + std::to_string(pid) + "/cmdline");
    if (line.find(std::string(1, '\0') + mount + '\0') != std::string::npos)
      found = pid;
  }
  if (proc)
    closedir(proc);
  return found;
}

// True once a look at `mount` fails as on a share cut off (five seconds at
// most).
bool cutoffseen(const std::string &mount) {
  for (int waited = 0; waited < 5000; waited += 10) {
    struct stat info;
    if (stat(mount.c_str(), &info) != 0 && errno == ENOTCONN)
      return true;
    poll(nullptr, 0, 10);
  }
  return false;
}

// A copy of client in `folder` whose clocks the test can move on
// (moveclocks).
std::unique_ptr<PtySession> startsleepable(const std::string &folder) {
  PtyOptions options;
  options.sleepable = true;
  return startin(folder, "client", {}, options);
}

// The mounts' options of the harness, with `reconnect`.
const char *const Reconnecting = "dir_cache=no,entry_timeout=0,attr_timeout=0,"
                                 "negative_timeout=0,reconnect";

// The sshd that serves the folder (the harness's, for this test alone) and
// every connection it serves; none when the number in its pid file is no
// longer that sshd's (it was killed already).
std::vector<pid_t> serverof(const SharedFolder &shared) {
  std::string state = shared.served.substr(0, shared.served.rfind('/'));
  pid_t listener = static_cast<pid_t>(
      std::atol(readwhole(state + "/sshd/sshd.pid").c_str()));
  if (listener <= 0 ||
      readwhole("/proc/" + std::to_string(listener) + "/cmdline")
              .find(state + "/sshd/sshd_config") == std::string::npos)
    return {};
  std::vector<pid_t> server = childrenof(listener);
  server.push_back(listener);
  return server;
}

class ShareCutOff : public ::testing::Test {
protected:
  // The mounts' options (null: the harness's own, without `reconnect`).
  virtual const char *options() const { return nullptr; }

  void SetUp() override {
    std::string failure;
    bool nofuse = false;
    started = startsharedfolder(shared, failure, nofuse, ShareSshfs, options());
    if (nofuse)
      GTEST_SKIP() << failure;
    ASSERT_TRUE(started) << "the shared folder did not start:\n" << failure;
    here = shared.machine[0];
    there = shared.machine[1];
    // Player 1 (abc) has the first turn.
    ASSERT_EQ(0, runnewgame(here, {"abc", "xyz"}));
  }
  void TearDown() override {
    // A wait of no time kills a copy that still runs, and only tells the
    // status of one that ended (its process number may be another's now).
    for (std::unique_ptr<PtySession> *copy : {&first, &second})
      if (*copy)
        (*copy)->wait(0);
    // The server is killed first, as serveraway kills it: stopped as the
    // harness stops it (SIGTERM), sshd takes more than a second to end.
    if (started)
      for (pid_t process : serverof(shared))
        kill(process, SIGKILL);
    if (started && !stopsharedfolder(shared))
      ADD_FAILURE() << "the shared folder did not stop";
  }

  // Kills the sshfs process of this machine's mount, and waits until the
  // mount fails every call; `cutms` is when.
  void cut() {
    pid_t sshfs = sshfsof(here);
    ASSERT_GT(sshfs, 0) << "no sshfs process serves " << here;
    ASSERT_EQ(0, kill(sshfs, SIGKILL));
    cutms = nowms();
    ASSERT_TRUE(cutoffseen(here)) << here << " still answers";
  }

  // Kills the server and every connection to it, and waits until this
  // machine's mount fails a call; `cutms` is when.
  void serveraway() {
    std::vector<pid_t> server = serverof(shared);
    ASSERT_GE(server.size(), 3u) << "no sshd with two connections";
    for (pid_t process : server)
      ASSERT_EQ(0, kill(process, SIGKILL));
    cutms = nowms();
    ASSERT_TRUE(answers(false)) << here << " still answers";
  }

  // Starts the server again, as the harness did.
  void serverback() {
    std::string state = shared.served.substr(0, shared.served.rfind('/'));
    std::string command = "/usr/sbin/sshd -f " + state +
                          "/sshd/sshd_config -E " + state + "/sshd/sshd.log";
    ASSERT_EQ(0, std::system(command.c_str()));
  }

  // True once a look at this machine's mount succeeds (`yes`) or fails
  // (five seconds at most).
  bool answers(bool yes) {
    for (int waited = 0; waited < 5000; waited += 10) {
      struct stat info;
      if ((stat(here.c_str(), &info) == 0) == yes)
        return true;
      poll(nullptr, 0, 10);
    }
    return false;
  }

  // Player 2 (xyz) signs in on the other machine, and player 1 (abc) on
  // this one, bombs 5 5 and is held just before it writes the bomb: its
  // journal is in the lock, on the server too. Its clocks can be moved.
  void holdinmove() {
    second = startclient(there);
    ASSERT_TRUE(join(*second, "xyz", "4 4 5 6 6 6")) << second->output();
    first = startsleepable(here);
    ASSERT_TRUE(join(*first, "abc", "1 1 2 2 3 3")) << first->output();
    ASSERT_TRUE(first->waitfor(BombPrompt)) << first->output();
    ASSERT_TRUE(first->follow()) << "the copy cannot be followed (ptrace)";
    first->type(cell(5, 5));
    ASSERT_EQ(1, first->stopatwrite(2, writeofamove)) << first->output();
    ASSERT_TRUE(waitstopped(first->pid())) << first->output();
    // sshfs sends a write to the server after the write has returned: the
    // journal is on the server a moment later (five seconds at most).
    const std::string journal =
        "\nredo hit.txt 55 9 game.moves 0 1-55-9-2 chance.txt 0 2 end\n";
    std::string lock;
    for (int waited = 0; waited < 5000; waited += 10) {
      lock = readfile(shared.served, LockFile);
      if (lock.find(journal) != std::string::npos)
        break;
      poll(nullptr, 0, 10);
    }
    ASSERT_NE(std::string::npos, lock.find(journal)) << lock;
  }

  // Player 2, woken on the other machine, has its turn with the bomb of
  // player 1 made, and no lock is left.
  void bombmadefor(PtySession &other) {
    wake(other);
    ASSERT_TRUE(other.waitfor(BombPrompt, 15000)) << other.output();
    EXPECT_EQ(mapwith({{5, 5}}, '9'), readfile(shared.served, HitFile));
    EXPECT_EQ("2", readfile(shared.served, TurnFile));
    struct stat lock;
    EXPECT_NE(0, lstat((shared.served + "/" + LockFile).c_str(), &lock))
        << "the lock is left: " << readfile(shared.served, LockFile);
  }

  // The copy says that the folder cannot be reached, at once: the time it
  // took is kept in the test's record (said_ms).
  void saidatonce(PtySession &copy) {
    ASSERT_TRUE(copy.waitfor(CutOff, AtOnceMs)) << copy.output();
    RecordProperty("said_ms", std::to_string(nowms() - cutms));
  }

  // The copy (started sleepable) says at once, once, that the folder
  // cannot be reached (it has said so already when `told`), and nothing of
  // the lock; it tries on while its clock shows less than 30 seconds since
  // then, and once it shows 30 it ends with status 2 saying so, and no
  // more.
  void givesupafter30s(PtySession &copy, bool told = false) {
    if (!told) {
      ASSERT_NO_FATAL_FAILURE(saidatonce(copy));
    }
    ASSERT_NO_FATAL_FAILURE(triesonbefore30s(copy));
    ASSERT_TRUE(moveclocks(copy.pid(), 30 - EarlySeconds, false))
        << "the copy's clocks cannot be moved (ptrace)";
    ASSERT_TRUE(copy.waitfor(GaveUp + "\n", GiveUpMs)) << copy.output();
    // On the copy's clock: the moves and the true time since the cut.
    RecordProperty("ended_ms", std::to_string(30000 + nowms() - cutms));
    EXPECT_EQ(2, finish(copy)) << copy.output();
    EXPECT_EQ(1, countof(copy.output(), CutOff)) << copy.output();
    EXPECT_EQ(1, countof(copy.output(), GaveUp)) << copy.output();
    EXPECT_EQ(std::string::npos, copy.output().find("remove it"));
    EXPECT_EQ(std::string::npos, copy.output().find("could not be had"));
  }

  // The copy's clocks are moved on by EarlySeconds: it then tries on
  // without giving up, for as long as its clock may show less than 30
  // seconds since the cut (it noticed the cut after it was made).
  void triesonbefore30s(PtySession &copy) {
    ASSERT_TRUE(moveclocks(copy.pid(), EarlySeconds, false))
        << "the copy's clocks cannot be moved (ptrace)";
    long long until = cutms + (30 - EarlySeconds) * 1000 - MarginMs;
    long long watchms = std::max(0LL, until - nowms());
    RecordProperty("watched_ms", std::to_string(watchms));
    EXPECT_FALSE(copy.waitfor(GaveUp, static_cast<int>(watchms)))
        << "gave up before 30 seconds:\n"
        << copy.output();
    EXPECT_NE("", programof(copy.pid())) << "ended before 30 seconds:\n"
                                         << copy.output();
  }

  SharedFolder shared;
  bool started = false;
  std::string here;  // the mount that is cut off
  std::string there; // the other machine's mount, which stays
  std::unique_ptr<PtySession> first;
  std::unique_ptr<PtySession> second;
  long long cutms = 0;
};

// A copy waiting for its turn (player 2), woken by a key press after the
// folder went: it looks at the turn, with the lock free (its look needs no
// lock) and with the lock held by a live copy (the test), whose wait it
// has begun to say before the folder goes.
struct WaitCase {
  const char *name;
  bool lockheld;
};

class CutWhileWaiting : public ShareCutOff,
                        public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CutWhileWaiting, SaysSoAtOnceAndEndsAfter30Seconds) {
  first = startsleepable(here);
  ASSERT_TRUE(join(*first, "xyz", "4 4 5 5 6 6")) << first->output();
  if (GetParam().lockheld) {
    holdlock(shared.served);
    wake(*first);
    ASSERT_TRUE(first->waitfor(LockWait)) << first->output();
  }
  ASSERT_NO_FATAL_FAILURE(cut());
  if (!GetParam().lockheld)
    wake(*first);
  ASSERT_NO_FATAL_FAILURE(givesupafter30s(*first));
  EXPECT_EQ(GetParam().lockheld ? 1 : 0, countof(first->output(), LockWait))
      << "said that it waits for the lock when the folder went";
  if (GetParam().lockheld)
    droplock(shared.served);
}

INSTANTIATE_TEST_SUITE_P(ShareCutOff, CutWhileWaiting,
                         ::testing::Values(WaitCase{"ForItsTurn", false},
                                           WaitCase{"ForTheLock", true}),
                         [](const ::testing::TestParamInfo<WaitCase> &info) {
                           return std::string(info.param.name);
                         });

// Player 1 bombs 5 5 and is held just before it writes the bomb, its
// journal written into the lock (and on the server); the folder goes, and
// the copy goes on. It says that the next copy that takes the lock makes
// the move, and gives up after 30 s. Player 2's copy on the other machine
// then looks at its turn: it takes the lock of the copy that ended, makes
// the move from the journal, and has the turn, with the bomb on the map.
TEST_F(ShareCutOff, AMoveCutOffAfterItsJournalIsMadeByTheNextCopy) {
  ASSERT_NO_FATAL_FAILURE(holdinmove());
  ASSERT_NO_FATAL_FAILURE(cut());
  kill(first->pid(), SIGCONT);
  ASSERT_NO_FATAL_FAILURE(saidatonce(*first));
  ASSERT_TRUE(first->waitfor(MoveKept, AtOnceMs)) << first->output();
  ASSERT_NO_FATAL_FAILURE(givesupafter30s(*first, true));
  EXPECT_EQ(std::string::npos, first->output().find("could not be written"));
  EXPECT_EQ(mapwith({}, '0'), readfile(shared.served, HitFile));

  ASSERT_NO_FATAL_FAILURE(bombmadefor(*second));
  EXPECT_EQ(1, countof(second->output(), LockRemoved)) << second->output();
}

class ServerBack : public ShareCutOff {
protected:
  const char *options() const override { return Reconnecting; }

  // The copy has said once that the folder cannot be reached, and nothing
  // else: it neither gave up nor waited for the lock, and still runs.
  void wentonwithoutgivingup(PtySession &copy) {
    EXPECT_EQ(1, countof(copy.output(), CutOff)) << copy.output();
    EXPECT_EQ(0, countof(copy.output(), GaveUp)) << copy.output();
    EXPECT_EQ(0, countof(copy.output(), LockWait)) << copy.output();
    EXPECT_NE("", programof(copy.pid())) << "the copy ended: " << copy.output();
  }
};

// Player 2 waits for its turn on this machine when the server goes; the
// turn passes to it on the server meanwhile. Back within the 30 seconds,
// the copy's next try finds its turn, and it bombs.
TEST_F(ServerBack, ACopyWaitingForItsTurnGoesOn) {
  first = startclient(here);
  ASSERT_TRUE(join(*first, "xyz", "4 4 5 5 6 6")) << first->output();
  ASSERT_NO_FATAL_FAILURE(serveraway());
  wake(*first);
  ASSERT_NO_FATAL_FAILURE(saidatonce(*first));
  ASSERT_TRUE(writefile(shared.served, TurnFile, "2"));
  ASSERT_NO_FATAL_FAILURE(serverback());
  ASSERT_TRUE(first->waitfor(BombPrompt, 15000)) << first->output();
  EXPECT_LT(nowms() - cutms, 29000);
  first->type(cell(7, 7));
  ASSERT_TRUE(first->waitfor(Waiting)) << first->output();
  EXPECT_EQ(mapwith({{7, 7}}, '9'), readfile(shared.served, HitFile));
  EXPECT_EQ("1", readfile(shared.served, TurnFile));
  wentonwithoutgivingup(*first);
}

// Player 1 is cut off in its move, after its journal, and the server comes
// back: the copy's own next look takes the lock that it lost with the
// connection (its file handle went with it), makes the move from the
// journal, and waits for its turn; player 2 then has its turn, with the
// bomb.
TEST_F(ServerBack, AMoveCutOffIsMadeByItsOwnCopyOnceTheFolderAnswers) {
  ASSERT_NO_FATAL_FAILURE(holdinmove());
  ASSERT_NO_FATAL_FAILURE(serveraway());
  kill(first->pid(), SIGCONT);
  ASSERT_NO_FATAL_FAILURE(saidatonce(*first));
  ASSERT_TRUE(first->waitfor(MoveKept, AtOnceMs)) << first->output();
  EXPECT_EQ(mapwith({}, '0'), readfile(shared.served, HitFile));
  ASSERT_NO_FATAL_FAILURE(serverback());
  ASSERT_TRUE(first->waitfor(LockRemoved, 15000)) << first->output();
  ASSERT_TRUE(answers(true));
  ASSERT_NO_FATAL_FAILURE(bombmadefor(*second));
  wentonwithoutgivingup(*first);
}

} // namespace
