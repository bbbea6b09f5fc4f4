// A copy that holds the game lock and is stopped in the middle of its move
// (a debugger, a laptop's sleep, a network that stalls) while another copy
// places its ships and bombs. The stopped copy is `client` run with
// GAME_STOP_IN_MOVE, which stops itself just before it writes its move; its
// lock is then made to look twelve seconds old, as after a stop of that
// length. No ship or bomb of either copy is lost: a copy on the same
// machine waits for the stopped one, whose process is alive; a copy on
// another machine (here: another host name, in a UTS namespace of its own)
// breaks the lock, and the stopped copy, once continued, says plainly that
// its move was not made and makes it again on the maps as they are then.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "harness.h"
#include "proc.h"

namespace {

const std::string AShips = "1 1 2 2 3 3\n";
const std::string BShips = "4 4 5 5 6 6\n";
const std::string Lost = "client: this copy was held up and lost the game "
                         "lock during its move: the placing of the ships was "
                         "not made";

// Sets the lock's time `seconds` back, as if its holder had been stopped
// that long.
void makeold(const std::string &folder, int seconds) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimensat(AT_FDCWD, (folder + "/" + LockFile).c_str(), times, 0);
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
  // Player 1 signs in and enters its ships, and its copy stops itself
  // holding the lock, before it writes them. `space`: the copy runs in a
  // process-number space of its own (with a /proc of its own), under this
  // machine's host name. `age`: the lock is then made to look that old.
  void stopwhileplacing(bool space = false, int age = 12) {
    PtyOptions options;
    options.workdir = folder;
    options.faketime = false;
    options.env = {"GAME_STOP_IN_MOVE=1"};
    if (space) {
      // The space's first process ignores the stop that the copy sends
      // itself, so a shell is the first, and the copy its child.
      options.args = {
          "--pid", "--fork",          "--mount-proc",       "/bin/sh",
          "-c",    "\"$0\"; exit $?", programpath("client")};
      stopped.reset(new PtySession("/usr/bin/unshare", options));
    } else {
      stopped.reset(new PtySession(programpath("client"), options));
    }
    ASSERT_TRUE(stopped->waitfor(IdPrompt));
    stoppedpid = stopped->pid();
    if (space) {
      std::vector<pid_t> shell = childrenof(stopped->pid());
      ASSERT_EQ(1u, shell.size());
      std::vector<pid_t> copy = childrenof(shell[0]);
      ASSERT_EQ(1u, copy.size());
      stoppedpid = copy[0];
    }
    stopped->type("abc\n");
    ASSERT_TRUE(stopped->waitfor(PlacePrompt));
    stopped->type(AShips);
    ASSERT_TRUE(waitstopped(stoppedpid)) << stopped->output();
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
      EXPECT_TRUE(name == GameIdFile ||
                  std::find(std::begin(GameFileNames), std::end(GameFileNames),
                            name) != std::end(GameFileNames))
          << "left in the folder: " << name;
  }

  // The other copy has broken the lock, placed and bombed 9 9: the stopped
  // copy, continued, says that its placing was not made, places again and
  // has the turn; neither fleet lost a ship.
  void continuedlosesnothing() {
    kill(stoppedpid, SIGCONT);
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
// and both fleets go on the map once the stopped copy goes on.
TEST_F(Stall, ACopyOnThisMachineWaitsForAStoppedHolder) {
  ASSERT_NO_FATAL_FAILURE(stopwhileplacing());
  std::unique_ptr<PtySession> other = startclient(folder);
  ASSERT_TRUE(other->waitfor(IdPrompt));
  other->type("xyz\n");
  ASSERT_TRUE(other->waitfor("client: waiting for the game lock game.lock..."))
      << other->output();
  EXPECT_EQ(held, readfile(folder, LockFile));
  EXPECT_EQ(std::string::npos, other->output().find("removed the lock"));

  kill(stoppedpid, SIGCONT);
  ASSERT_TRUE(stopped->waitfor(FirstWait)) << stopped->output();
  ASSERT_TRUE(other->waitfor(PlacePrompt)) << other->output();
  other->type(BShips);
  EXPECT_EQ(std::string::npos, stopped->output().find("lost the game lock"));
  ASSERT_TRUE(bomb(*other, 9, 9)) << other->output();
  bothfleetswhole();
  EXPECT_EQ(mapwith({{9, 9}}, '9'), readfile(folder, HitFile));
}

// The other copy on another machine: it breaks the lock that looks twelve
// seconds old, places its ships and bombs. The stopped copy, continued,
// finds its lock lost before it wrote anything, says that its placing was
// not made, and places its ships on the map as it is now.
TEST_F(Stall, AStoppedHolderElsewhereLosesNothing) {
  if (std::system("unshare --uts true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unshare --uts is not permitted here (it needs root), so "
                    "no copy can run under another host name";
  ASSERT_NO_FATAL_FAILURE(stopwhileplacing());
  PtyOptions options;
  options.workdir = folder;
  options.faketime = false;
  options.args = {"--uts", "sh", "-c",
                  "hostname another-machine && exec \"$0\"",
                  programpath("client")};
  std::unique_ptr<PtySession> other(
      new PtySession("/usr/bin/unshare", options));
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

  makeold(folder, 12);
  ASSERT_TRUE(other->waitfor("client: removed the lock game.lock of a copy "
                             "that stopped"))
      << other->output();
  ASSERT_TRUE(other->waitfor(PlacePrompt)) << other->output();
  other->type(BShips);
  ASSERT_TRUE(other->waitfor(FirstWait)) << other->output();
  ASSERT_TRUE(bomb(*other, 9, 9)) << other->output();

  ASSERT_NO_FATAL_FAILURE(continuedlosesnothing());
}

} // namespace
