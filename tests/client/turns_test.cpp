// The turn wait, in-process: its first look comes before any key press, and
// a game that is over ends the wait.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "capture.h"
#include "client.h"
#include "folder.h"
#include "gameid.h"

typedef InGameFolder TurnWait;

namespace {

// The wait as it begins after sign-in when the turn is not known.
WaitResult waitunknown(int player, int count) {
  Maze hitMaze = {};
  Maze shipMaze = {};
  return turnwait(player, count, false, 0, hitMaze, shipMaze);
}

} // namespace

TEST_F(TurnWait, LooksAtOnceAndEndsWhenSomeoneIsOut) {
  struct Case {
    std::string turn, hits;
    int player, count;
    WaitResult result;
  };
  const std::string out = mapwith({{0, 0}, {5, 5}, {9, 9}}, '3');
  const std::string notout = mapwith({{0, 0}, {5, 5}}, '3');
  const std::vector<Case> cases = {
      {"2\n", notout, 2, 3, WaitMyTurn},
      {"2", out, 2, 3, WaitGameOver}, // a game over gives no turn
      {"1", out, 2, 3, WaitGameOver},
      {"3", out, 3, 3, WaitGameOver},
      {"1", mapwith({{1, 1}, {2, 2}, {3, 3}}, '4'), 2, 4, WaitGameOver},
  };
  for (const Case &c : cases) {
    put(TurnFile, c.turn);
    put(HitFile, c.hits);
    WaitResult result = WaitMyTurn;
    std::string unread;
    std::string shown = capture(
        [&] { result = waitunknown(c.player, c.hits[11] == '4' ? 4 : 3); },
        "keys", &unread);
    EXPECT_EQ(c.result, result) << c.turn << " " << c.hits;
    EXPECT_EQ("keys", unread) << "no key is taken before the first look";
    EXPECT_EQ("", shown) << "looking writes nothing on the screen";
    EXPECT_EQ(c.turn, file(TurnFile));
  }
}

// Not this player's turn, nobody out: one look per key, and the end of
// input ends the copy.
TEST_F(TurnWait, EndOfInputEndsTheWait) {
  put(TurnFile, "1");
  EXPECT_EXIT(capture([] { waitunknown(2, 3); }, "abc"),
              ::testing::ExitedWithCode(1), "client: standard input has ended");
}

// A turn file that no longer holds a number ends the copy with status 2.
TEST_F(TurnWait, TurnFileWithoutANumberEndsTheCopy) {
  put(TurnFile, "");
  EXPECT_EXIT(capture([] { waitunknown(2, 3); }, "abc"),
              ::testing::ExitedWithCode(2),
              "client: chance.txt holds no number; the game cannot go on");
}

// A copy that died in the middle of its move left the lock with the move in
// its journal: the waiting copy's look, which reads without the lock while
// nobody holds it, takes it here, makes the dead copy's move whole and
// finds the turn passed to it.
TEST_F(TurnWait, LookMakesTheMoveOfACopyThatDiedInIt) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    _exit(0);
  ASSERT_EQ(child, waitpid(child, nullptr, 0));
  put(TurnFile, "1");
  put(LockFile,
      lockholder(child, "5-1") + "\nredo hit.txt 11 3 chance.txt 0 2 end\n");
  Maze hitMaze = {};
  Maze shipMaze = {};
  WaitResult result = WaitGameOver;
  capture([&] { result = turnwait(2, 3, false, 0, hitMaze, shipMaze); }, "");
  EXPECT_EQ(WaitMyTurn, result);
  EXPECT_EQ(mapwith({{1, 1}}, '3'), file(HitFile));
  EXPECT_EQ(3, hitMaze[1][1]) << "the maps come back as the move left them";
  EXPECT_EQ("2", file(TurnFile));
  EXPECT_FALSE(gamefileexists(LockFile));
}

// A look at the turn finds a game whose identity has gone from the folder
// or been replaced since sign-in (a new set-up, or the file removed by
// hand), with the lock there or not: the waiting copy learns it at this
// look, not at its next move, which may never come while it waits.
TEST_F(TurnWait, ALookFindsTheGameReplacedSinceSignIn) {
  struct Case {
    const char *now; // nullptr: removed
    bool locked;     // a lock of a copy that died is there
  };
  const Case cases[] = {
      {nullptr, false}, {"b2\n", false}, {nullptr, true}, {"a1\n", false}};
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    _exit(0);
  ASSERT_EQ(child, waitpid(child, nullptr, 0));
  for (const Case &c : cases) {
    put(GameIdFile, "a1\n");
    ASSERT_EQ(FileFine, learngameid().problem);
    // A look before the change, as a waiting copy makes them.
    TurnSeen seen = {0, -1, 0, {}};
    Maze hitMaze = {};
    Maze shipMaze = {};
    ASSERT_EQ(FileFine, lookatturnonce(2, 3, seen, hitMaze, shipMaze).problem);
    if (c.now)
      put(GameIdFile, c.now);
    else
      ASSERT_EQ(0, unlink(GameIdFile));
    if (c.locked)
      put(LockFile, lockholder(child, "5-1") + "\n");
    FileFault fault = FileFault{FileFine, nullptr};
    capture([&] { fault = lookatturnonce(2, 3, seen, hitMaze, shipMaze); }, "");
    bool same = c.now && std::string(c.now) == "a1\n";
    EXPECT_EQ(same ? FileFine : FileReplaced, fault.problem)
        << (c.now ? c.now : "removed") << (c.locked ? ", locked" : "");
    unlink(LockFile);
  }
  // The other tests run in folders without the file: learned as none.
  unlink(GameIdFile);
  ASSERT_EQ(FileFine, learngameid().problem);
}
