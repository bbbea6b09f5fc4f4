// Sign-in by iD and the placement of three ships, with typed input.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "capture.h"
#include "client.h"
#include "folder.h"

namespace {

const std::string zeros(100, '0');

typedef InGameFolder SignIn;
typedef InGameFolder Placement;

} // namespace

TEST_F(SignIn, Table) {
  struct Case {
    std::string list, count, typed;
    int player;       // the number signed in as
    int refused;      // wrong iDs before it
    std::string rest; // left unread: the whole word is taken, no more
  };
  const std::vector<Case> cases = {
      {"abcxyzpqr", "3", "xyz\n", 2, 0, "\n"},
      {"abcxyzpqr", "3", "xyzw\n", 2, 0, "\n"},
      {"abcxyzpqr", "3", "xy\nXYZ\nxyz\n", 2, 2, "\n"},
      {"abcxyzpqr", "2", "pqr\nabc\n", 1, 1, "\n"},
      {"abcxyzabc", "3", "abc\n", 1, 0, "\n"},
      {"abcxyzpqr", "3", "  \n\t pqr  rest", 3, 0, "  rest"},
      {"abc\nxyz\npqr", "3", "xyz\npqr\nabc\n", 1, 2, "\n"},
      {"abcxyzpqr", "3", "?\nxyz\n", 2, 1, "\n"},
  };
  for (const Case &c : cases) {
    put(PlayerListFile, c.list);
    put(PlayerCountFile, c.count);
    int player = 0;
    std::string unread;
    std::string shown =
        capture([&] { player = signin(std::stoi(c.count)); }, c.typed, &unread);
    EXPECT_EQ(c.player, player) << c.typed;
    std::string expected;
    for (int i = 0; i < c.refused; i++)
      expected += IdPrompt + WrongId;
    EXPECT_EQ(expected + IdPrompt, shown) << c.typed;
    EXPECT_EQ(c.rest, unread) << c.typed;
  }
}

TEST_F(SignIn, EndOfInputEndsWithStatus1) {
  EXPECT_EXIT(capture([&] { signin(3); }, "nope\n"),
              ::testing::ExitedWithCode(1), "client: standard input has ended");
}

// The list is read afresh at sign-in: one that has gone meanwhile ends the
// copy with status 2.
TEST_F(SignIn, MissingListEndsWithStatus2) {
  ASSERT_EQ(0, unlink(PlayerListFile));
  EXPECT_EXIT(capture([&] { signin(3); }, "abc\n"),
              ::testing::ExitedWithCode(2),
              "client: username.txt is missing; the game cannot go on");
}

// Each refused entry costs one message and a new entry for the same ship;
// three accepted ones are written to the ship map.
TEST_F(Placement, RefusalsTable) {
  struct Case {
    std::string typed;
    int refusals;
    std::vector<std::pair<int, int>> placed;
  };
  const std::vector<Case> cases = {
      {"3 4 3 4 5 6 7 8\n", 1, {{3, 4}, {5, 6}, {7, 8}}},
      {"10 0\n0 10\n-1 5\n5 -1\n10 10\n0 0 1 1 2 2",
       5,
       {{0, 0}, {1, 1}, {2, 2}}},
      {"6 6\n0 0 1 1 2 2", 1, {{0, 0}, {1, 1}, {2, 2}}},   // another's ship
      {"8 8\n0 0 1 1 2 2", 1, {{0, 0}, {1, 1}, {2, 2}}},   // bombed before
      {"abc 4\n0 0 1 1 2 2", 1, {{0, 0}, {1, 1}, {2, 2}}}, // not a number
      {"0 x\n0 0 1 1 2 2", 1, {{0, 0}, {1, 1}, {2, 2}}},
      {"99999999999 0\n0 0 1 1 2 2", 1, {{0, 0}, {1, 1}, {2, 2}}},
  };
  const std::string others = mapwith({{6, 6}}, '2');
  const std::string bombs = mapwith({{8, 8}}, '9');
  for (const Case &c : cases) {
    put(ShipFile, others + "\n");
    put(HitFile, bombs);
    Maze ship = {}, hit = {};
    std::string shown = capture([&] { placement(3, 3, ship, hit); }, c.typed);
    std::string expected = PlacePrompt;
    for (int i = 0; i < c.refusals; i++)
      expected += Retry;
    EXPECT_EQ(expected, shown.substr(shown.find(PlacePrompt))) << c.typed;
    EXPECT_EQ(mapwith(c.placed, '3', others), file(ShipFile)) << c.typed;
    EXPECT_EQ(bombs, file(HitFile));
    for (const auto &cell : c.placed)
      EXPECT_EQ(3, ship[cell.first][cell.second]);
    EXPECT_EQ(2, ship[6][6]);
    EXPECT_EQ(9, hit[8][8]);
  }
}

TEST_F(Placement, ScreenIsClearedBeforeThePrompt) {
  Maze ship = {}, hit = {};
  std::string shown =
      capture([&] { placement(1, 3, ship, hit); }, "0 0 1 1 2 2");
  EXPECT_EQ("\033[H\033[2J" + PlacePrompt, shown);
}

// Ships placed earlier by the same player stay. Fewer than three: three
// new ones are added. Three or more (a copy started again; six in a folder
// of an older build): none is asked for or written, and the player goes on
// with those on the map.
TEST_F(Placement, AddsToShipsPlacedBeforeUnlessTheFleetIsThere) {
  const std::string three = mapwith({{0, 0}, {0, 1}, {0, 2}}, '1');
  const std::vector<std::string> fleets = {
      mapwith({{0, 0}, {0, 1}}, '1'), three,
      mapwith({{1, 0}, {1, 1}, {1, 2}}, '1', three)};
  for (const std::string &before : fleets) {
    SCOPED_TRACE(before);
    put(ShipFile, before);
    Maze ship = {}, hit = {};
    int turn = 0;
    std::string shown =
        capture([&] { turn = placement(1, 3, ship, hit); }, "0 0\n9 9 9 8 9 7");
    bool fleet = before != fleets[0];
    EXPECT_EQ(fleet ? FleetFound : 1, turn);
    EXPECT_EQ(fleet ? "" : "\033[H\033[2J" + PlacePrompt + Retry, shown);
    EXPECT_EQ(fleet ? before : mapwith({{9, 9}, {9, 8}, {9, 7}}, '1', before),
              file(ShipFile));
    EXPECT_EQ(1, ship[0][1]);
  }
}

TEST_F(Placement, EndOfInputWritesNothing) {
  Maze ship = {}, hit = {};
  EXPECT_EXIT(capture([&] { placement(1, 3, ship, hit); }, "0 0 1 1 2"),
              ::testing::ExitedWithCode(1), "client: standard input has ended");
  EXPECT_EQ(zeros, file(ShipFile));
}
