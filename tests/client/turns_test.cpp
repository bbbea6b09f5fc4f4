// The turn wait, in-process: its first look comes before any key press, and
// a game that is over ends the wait.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "capture.h"
#include "client.h"
#include "folder.h"

typedef InGameFolder TurnWait;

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
      {"2", out, 2, 3, WaitMyTurn}, // its own turn comes first
      {"1", out, 2, 3, WaitGameOver},
      {"3", out, 3, 3, WaitMyTurn},
      {"1", mapwith({{1, 1}, {2, 2}, {3, 3}}, '4'), 2, 4, WaitGameOver},
  };
  for (const Case &c : cases) {
    put(TurnFile, c.turn);
    put(HitFile, c.hits);
    WaitResult result = WaitMyTurn;
    std::string unread;
    std::string shown =
        capture([&] { result = turnwait(c.player, c.hits[11] == '4' ? 4 : 3); },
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
  EXPECT_EXIT(capture([] { turnwait(2, 3); }, "abc"),
              ::testing::ExitedWithCode(1), "client: standard input has ended");
}

// A turn file that no longer holds a number ends the copy with status 2.
TEST_F(TurnWait, TurnFileWithoutANumberEndsTheCopy) {
  put(TurnFile, "");
  EXPECT_EXIT(capture([] { turnwait(2, 3); }, "abc"),
              ::testing::ExitedWithCode(2),
              "client: chance.txt holds no number; the game cannot go on");
}
