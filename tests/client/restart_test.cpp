// A copy of `client` killed after placing its ships and started again for
// the same player: it places three more, so that player owns six ship
// cells, and the game must still end for every copy once three of them
// have been hit.
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "folder.h"

namespace {

typedef GameFolderTest ClientRestart;

TEST_F(ClientRestart, EveryCopyEndsWhenARestartedPlayerIsHitThreeTimes) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz", "pqr"}));
  std::unique_ptr<PtySession> p1 = startclient(folder);
  ASSERT_TRUE(join(*p1, "abc", "0 0 0 1 0 2"));
  std::unique_ptr<PtySession> p2 = startclient(folder);
  ASSERT_TRUE(join(*p2, "xyz", "1 0 1 1 1 2"));
  ASSERT_EQ(0, kill(p2->pid(), SIGKILL));
  EXPECT_EQ(128 + SIGKILL, p2->wait());
  // Started again, player 2 places three more ships beside the first.
  p2 = startclient(folder);
  ASSERT_TRUE(join(*p2, "xyz", "2 0 2 1 2 2"));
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
