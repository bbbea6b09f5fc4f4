// A copy of `client` started again for a player who has placed ships (its
// window closed, or it was killed): it rejoins with the ships on the map
// and places none, so that every player has one fleet; two copies of a new
// player that place at the same moment make one fleet too. A folder of an
// older build, where a restarted player placed a second fleet, still ends
// once three of that player's ships have been hit.
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "folder.h"

namespace {

typedef GameFolderTest ClientRestart;

const std::string P1Ships = "0 0 0 1 0 2";
const std::string P2Ships = "1 0 1 1 1 2";
const std::string P3Ships = "2 0 2 1 2 2";

// The row of the left board that shows player 2's ships in row 1.
const std::string P2Row = "\n        1  |2|2|2| | | | | | | |   1  ";

// Player 2's copy is killed in its wait after its bomb; players 3 and 1
// bomb meanwhile. Started again, it asks for no ships, says that it
// rejoined, tells the two bombs made since its own (and neither its own
// nor the one before it), and shows the bombing prompt, the turn being its
// own: mat.txt holds its three ships and no more.
TEST_F(ClientRestart, AKilledCopyRejoinsWithItsShips) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz", "pqr"}));
  std::unique_ptr<PtySession> p1 = startclient(folder);
  ASSERT_TRUE(join(*p1, "abc", P1Ships));
  std::unique_ptr<PtySession> p2 = startclient(folder);
  ASSERT_TRUE(join(*p2, "xyz", P2Ships));
  std::unique_ptr<PtySession> p3 = startclient(folder);
  ASSERT_TRUE(join(*p3, "pqr", P3Ships));
  const std::string ships = file(ShipFile);
  ASSERT_TRUE(bomb(*p1, 1, 0));
  wake(*p2);
  ASSERT_TRUE(bomb(*p2, 5, 5));
  ASSERT_EQ(0, kill(p2->pid(), SIGKILL));
  EXPECT_EQ(128 + SIGKILL, p2->wait());
  wake(*p3);
  ASSERT_TRUE(bomb(*p3, 0, 0));
  wake(*p1);
  ASSERT_TRUE(bomb(*p1, 2, 2));

  p2 = startclient(folder);
  ASSERT_TRUE(rejoin(*p2, "xyz")) << p2->output();
  ASSERT_TRUE(p2->waitfor("bombed 2 2: destroyed a ship of player 3 (pqr)\n"))
      << p2->output();
  const std::string &shown = p2->output();
  EXPECT_NE(std::string::npos,
            shown.find("client: rejoined as player 2 (xyz) with your three "
                       "ships\n"
                       "client: player 3 (pqr) bombed 0 0: destroyed a ship "
                       "of player 1 (abc)\n"
                       "client: player 1 (abc) bombed 2 2: destroyed a ship "
                       "of player 3 (pqr)\n"))
      << shown;
  EXPECT_EQ(2, countof(shown, "client: player "));
  EXPECT_NE(std::string::npos, plaintext(shown).find(P2Row));
  EXPECT_EQ(ships, file(ShipFile));
  EXPECT_EQ(3, countof(file(ShipFile), "2"));
  ASSERT_TRUE(bomb(*p2, 2, 1));
  EXPECT_EQ("3", file(TurnFile));
}

// Two copies signed in as player 2, who has no ship, both show the
// placement prompt; the first places. The second's ships, on free cells or
// on one the first took, are not placed: under the lock the map holds the
// player's fleet. It says so and goes on as a copy that rejoined, with the
// first copy's ships on its board. So too when the second types its ships
// while the first holds the lock in the middle of its placing (stopped by
// its follower before it writes its first ship), and waits for it.
TEST_F(ClientRestart, TwoCopiesOfANewPlayerMakeOneFleet) {
  struct Case {
    const char *second;
    bool held;
  };
  for (const Case &c : {Case{"4 4 5 5 6 6", false}, Case{"1 0 7 7 8 8", false},
                        Case{"4 4 5 5 6 6", true}}) {
    SCOPED_TRACE(std::string(c.second) + (c.held ? ", first held" : ""));
    fresh();
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
    std::unique_ptr<PtySession> a = startclient(folder);
    std::unique_ptr<PtySession> b = startclient(folder);
    for (PtySession *copy : {a.get(), b.get()}) {
      ASSERT_TRUE(copy->waitfor(IdPrompt));
      copy->type("xyz\n");
      ASSERT_TRUE(copy->waitfor(PlacePrompt));
    }
    if (c.held) {
      ASSERT_TRUE(a->follow()) << "the copy cannot be followed (ptrace)";
    }
    a->type(P2Ships + "\n");
    if (c.held) {
      ASSERT_EQ(0, a->stopatwrite(1, [](const FollowedWrite &write) {
        return write.file == ShipFile;
      })) << a->output();
      b->type(std::string(c.second) + "\n");
      ASSERT_TRUE(b->waitfor(LockWait)) << b->output();
      ASSERT_EQ(0, kill(a->pid(), SIGCONT));
    }
    ASSERT_TRUE(a->waitfor(FirstWait));
    if (!c.held)
      b->type(std::string(c.second) + "\n");
    ASSERT_TRUE(b->waitfor(FirstWait)) << b->output();
    ASSERT_TRUE(b->waitfor("client: another copy signed in as player 2 "
                           "placed the ships first; rejoined with them\n"))
        << b->output();
    EXPECT_EQ(0, countof(b->output(), Retry));
    EXPECT_EQ(0, countof(b->output(), "with your three ships"));
    EXPECT_NE(std::string::npos, plaintext(b->output()).find(P2Row));
    EXPECT_EQ(mapwith({{1, 0}, {1, 1}, {1, 2}}, '2'), file(ShipFile));
  }
}

// A folder of an older build, where player 2 was started again and placed
// a second fleet: it rejoins with the six, and every copy ends once three
// of them have been hit.
TEST_F(ClientRestart, EveryCopyEndsWhenAPlayerOfSixShipsIsHitThreeTimes) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz", "pqr"}));
  std::unique_ptr<PtySession> p1 = startclient(folder);
  ASSERT_TRUE(join(*p1, "abc", P1Ships));
  writefile(folder, ShipFile,
            mapwith({{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}, '2',
                    file(ShipFile)));
  std::unique_ptr<PtySession> p2 = startclient(folder);
  ASSERT_TRUE(p2->waitfor(IdPrompt));
  p2->type("xyz\n");
  ASSERT_TRUE(p2->waitfor(FirstWait));
  ASSERT_TRUE(
      p2->waitfor("client: rejoined as player 2 (xyz) with your 6 ships\n"));
  std::unique_ptr<PtySession> p3 = startclient(folder);
  ASSERT_TRUE(join(*p3, "pqr", "3 0 3 1 3 2"));
  std::string ships = file(ShipFile);
  EXPECT_EQ(6, countof(ships, "2")) << ships;

  // Players 1 and 3 hit three of player 2's ships; player 2 misses.
  ASSERT_TRUE(bomb(*p1, 1, 0));
  wake(*p2);
  ASSERT_TRUE(bomb(*p2, 5, 5));
  wake(*p3);
  ASSERT_TRUE(bomb(*p3, 1, 1));
  wake(*p1);
  ASSERT_TRUE(bomb(*p1, 1, 2));
  // Player 1's copy sees player 2 out after its move and ends; so do the
  // others at their next look, player 2 too although the turn is its own:
  // no bomb falls after the end.
  EXPECT_EQ(0, finish(*p1)) << p1->output();
  for (PtySession *player : {p2.get(), p3.get()}) {
    player->skip();
    wake(*player);
    EXPECT_EQ(0, finish(*player)) << player->output();
    EXPECT_EQ(0, countof(player->sincemark(), BombPrompt));
  }
  std::string hits = file(HitFile);
  EXPECT_EQ(3, countof(hits, "2")) << hits;
}

} // namespace
