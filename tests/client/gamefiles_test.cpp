// The client's reads and writes of the game files: loading, saving,
// passing the turn, the start-up check and the moves, in a temporary game
// folder.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "client.h"
#include "files.h"
#include "folder.h"

namespace {

const std::string zeros(100, '0');

typedef InGameFolder GameFiles;

bool same(FileFault a, FileProblem problem, const char *file) {
  return a.problem == problem &&
         (problem == FileFine || std::string(a.file) == file);
}

} // namespace

// The names are fixed: copies of any build find each other's files by
// them. Every other test takes them from these constants.
TEST(GameFileNames, AreTheFixedOnes) {
  EXPECT_STREQ("username.txt", PlayerListFile);
  EXPECT_STREQ("lop.txt", PlayerCountFile);
  EXPECT_STREQ("mat.txt", ShipFile);
  EXPECT_STREQ("hit.txt", HitFile);
  EXPECT_STREQ("chance.txt", TurnFile);
  EXPECT_STREQ("game.lock", LockFile);
}

TEST_F(GameFiles, MapCharactersAreTheirCodeMinus48) {
  std::string text = zeros;
  text[0] = '7';
  text[1] = '\n';
  text[2] = 'A';
  text[3] = '\xFF';
  text[4] = '\0';
  text[99] = '9';
  put(HitFile, text + "999\n");
  Maze maze;
  ASSERT_TRUE(same(loadmaze(HitFile, maze), FileFine, nullptr));
  EXPECT_EQ(7, maze[0][0]);
  EXPECT_EQ(-38, maze[0][1]);
  EXPECT_EQ(17, maze[0][2]);
  EXPECT_EQ(207, maze[0][3]);
  EXPECT_EQ(-48, maze[0][4]);
  EXPECT_EQ(0, maze[5][5]);
  EXPECT_EQ(9, maze[9][9]);
}

TEST_F(GameFiles, LoadingRefusesWhatIsNotAWholeMap) {
  Maze maze;
  put(ShipFile, std::string(99, '1'));
  EXPECT_TRUE(same(loadmaze(ShipFile, maze), FileShort, ShipFile));
  ASSERT_EQ(0, unlink(ShipFile));
  EXPECT_TRUE(same(loadmaze(ShipFile, maze), FileGone, ShipFile));
  ASSERT_EQ(0, symlink(HitFile, ShipFile));
  EXPECT_TRUE(same(loadmaze(ShipFile, maze), FileOdd, ShipFile));
}

// A bomb writes its one cell of the bomb map and the next player's digit
// over the first character of the turn file, in place: whatever follows
// the map and the digit stays, and the ship map is not written.
TEST_F(GameFiles, BombKeepsWhatFollowsAndPassesTheTurn) {
  struct Case {
    std::string before;
    int player, count;
    std::string after;
  };
  const std::vector<Case> cases = {{"2\n", 2, 3, "3\n"},
                                   {"3\n", 3, 3, "1\n"},
                                   {"1", 1, 1, "1"},
                                   {"1\r\nrest", 1, 8, "2\r\nrest"}};
  for (const Case &c : cases) {
    put(HitFile, zeros + "\nhit");
    put(ShipFile, mapwith({{3, 3}}, '2') + "\n");
    put(TurnFile, c.before);
    Maze hit = {}, ship = {};
    BombEnd bombed = BombNotDropped;
    int turn = 0;
    ASSERT_TRUE(same(dropbomb(2, 5, c.player, c.count, hit, ship, bombed, turn),
                     FileFine, nullptr));
    EXPECT_EQ(BombDropped, bombed);
    EXPECT_EQ(c.after[0] - '0', turn);
    std::string expectedhit = zeros + "\nhit";
    expectedhit[25] = '9'; // row 2, column 5 is the 26th character
    EXPECT_EQ(expectedhit, file(HitFile));
    EXPECT_EQ(mapwith({{3, 3}}, '2') + "\n", file(ShipFile));
    EXPECT_EQ(c.after, file(TurnFile)) << c.before;
  }
}

TEST_F(GameFiles, FindingAPlayerByIdTable) {
  struct Case {
    std::string list;
    int count;
    std::string id;
    int expected;
  };
  const std::vector<Case> cases = {
      {"abcxyzpqr", 3, "xyz", 2},     {"abcxyzpqr", 3, "abc", 1},
      {"abcxyzpqr", 3, "pqr", 3},     {"abcxyzpqr", 3, "XYZ", 0},
      {"abcxyzpqr", 2, "pqr", 0},     {"abcxyzabc", 3, "abc", 1},
      {"abcxy", 3, "xy\n", 0},        {"abc\nxyz\npqr", 3, "xyz", 0},
      {"abc\nxyz\npqr", 3, "abc", 1}, {"a ctttuuu", 3, "ttt", 2},
      {"a ctttuuu", 3, "uuu", 3},
  };
  for (const Case &c : cases) {
    put(PlayerListFile, c.list);
    int number = -1;
    ASSERT_TRUE(
        same(findplayer(c.id.data(), c.count, number), FileFine, nullptr));
    EXPECT_EQ(c.expected, number) << c.list << " " << c.id;
  }
}

TEST_F(GameFiles, StartUpCheckTable) {
  struct Case {
    std::string name, content; // "" as content removes the file
    FileProblem problem;
    const char *file;
  };
  const std::vector<Case> cases = {
      {PlayerCountFile, "", FileGone, PlayerCountFile},
      {PlayerCountFile, "0", FileBadNumber, PlayerCountFile},
      {PlayerCountFile, "9", FileBadNumber, PlayerCountFile},
      {PlayerCountFile, "three", FileNoNumber, PlayerCountFile},
      {PlayerListFile, "", FileGone, PlayerListFile},
      {PlayerListFile, "abcxyzpq", FileShort, PlayerListFile},
      {ShipFile, "", FileGone, ShipFile},
      {ShipFile, std::string(99, '0'), FileShort, ShipFile},
      {HitFile, "", FileGone, HitFile},
      {HitFile, "0\n", FileShort, HitFile},
      // The bomb map is read whole by the checks, and handed on.
      {HitFile, "9" + zeros.substr(1) + "junk", FileFine, nullptr},
      {TurnFile, "", FileGone, TurnFile},
      {TurnFile, "\n", FileNoNumber, TurnFile},
      {TurnFile, "0", FileBadNumber, TurnFile},
      {TurnFile, "4", FileBadNumber, TurnFile},
      {TurnFile, "3\n", FileFine, nullptr},
      // Passing the turn writes over the first character alone: the number
      // must stand there, one digit, or the first pass makes it another.
      {TurnFile, " 1", FileBadLayout, TurnFile},
      {TurnFile, "01", FileBadLayout, TurnFile},
      {TurnFile, "\n2", FileBadLayout, TurnFile},
      {TurnFile, "+2", FileBadLayout, TurnFile},
      {TurnFile, "2 and more", FileFine, nullptr},
      {ShipFile, zeros + "junk after the map", FileFine, nullptr},
  };
  for (const Case &c : cases) {
    setupgame(folder, {"abc", "xyz", "pqr"});
    if (c.content.empty())
      ASSERT_EQ(0, unlink(c.name.c_str()));
    else
      put(c.name, c.content);
    int count = 0;
    Maze hits = {};
    FileFault fault = checkgamefiles(count, hits);
    EXPECT_TRUE(same(fault, c.problem, c.file))
        << c.name << " holding \"" << c.content << "\" gave " << fault.problem;
    if (fault.problem == FileFine) {
      EXPECT_EQ(3, count);
      EXPECT_EQ(c.name == HitFile ? Miss : 0, hits[0][0]) << c.content;
      EXPECT_EQ(0, hits[9][9]);
    }
  }
  // Something other than a regular file in the place of a game file.
  setupgame(folder, {"abc", "xyz", "pqr"});
  ASSERT_EQ(0, unlink(HitFile));
  ASSERT_EQ(0, mkdir(HitFile, 0700));
  int count = 0;
  Maze hits = {};
  EXPECT_TRUE(same(checkgamefiles(count, hits), FileOdd, HitFile));
  ASSERT_EQ(0, rmdir(HitFile));
  ASSERT_EQ(0, symlink(ShipFile, HitFile));
  EXPECT_TRUE(same(checkgamefiles(count, hits), FileOdd, HitFile));
}

TEST_F(GameFiles, MissAtFourSevenIsThe48thCharacter) {
  struct Case {
    char owner;    // what mat.txt holds at (4,7)
    char recorded; // what hit.txt gets there
    int player;    // who bombs
    char nextturn;
  };
  const std::vector<Case> cases = {
      {'0', '9', 1, '2'}, {'2', '2', 1, '2'}, {'3', '3', 3, '1'},
      {'4', '9', 2, '3'}, // a number above the count is a miss
      {'x', '9', 2, '3'},
  };
  for (const Case &c : cases) {
    setupgame(folder, {"abc", "xyz", "pqr"}, c.player);
    std::string ships = mapwith({{4, 7}}, c.owner);
    put(ShipFile, ships + "\n");
    put(HitFile, zeros + "\n");
    Maze hit = {}, ship = {};
    BombEnd bombed = BombNotDropped;
    int turn = 0;
    ASSERT_TRUE(same(dropbomb(4, 7, c.player, 3, hit, ship, bombed, turn),
                     FileFine, nullptr));
    EXPECT_EQ(BombDropped, bombed);
    std::string expected = zeros + "\n";
    expected[47] = c.recorded;
    EXPECT_EQ(expected, file(HitFile)) << c.owner;
    EXPECT_EQ(ships + "\n", file(ShipFile)) << c.owner;
    EXPECT_EQ(std::string(1, c.nextturn), file(TurnFile)) << c.owner;
    EXPECT_EQ(c.recorded - '0', hit[4][7]);
    EXPECT_FALSE(gamefileexists(LockFile));
  }
}

// Under the lock a bomb is dropped only on a cell not bombed yet, in a game
// that is not over, by the player whose turn it is; otherwise nothing is
// written and the bomb's end says why.
TEST_F(GameFiles, BombsThatAreNotDroppedWriteNothing) {
  struct Case {
    const char *why;
    std::string hits, turn;
    BombEnd end;
  };
  const std::vector<Case> cases = {
      {"a cell bombed before", mapwith({{4, 7}}, '9'), "1", BombNotDropped},
      {"another copy of player 1 has bombed", zeros, "2", BombTurnPassed},
      {"player 2 is out", mapwith({{0, 0}, {0, 1}, {0, 2}}, '2'), "1",
       BombGameOver},
      {"player 2 is out and the turn is 3's",
       mapwith({{0, 0}, {0, 1}, {0, 2}}, '2'), "3", BombGameOver},
  };
  for (const Case &c : cases) {
    put(HitFile, c.hits);
    put(TurnFile, c.turn);
    Maze hit = {}, ship = {};
    BombEnd bombed = BombDropped;
    int turn = 0;
    ASSERT_TRUE(
        same(dropbomb(4, 7, 1, 3, hit, ship, bombed, turn), FileFine, nullptr));
    EXPECT_EQ(c.end, bombed) << c.why;
    EXPECT_EQ(c.hits, file(HitFile)) << c.why;
    EXPECT_EQ(c.turn, file(TurnFile)) << c.why;
    EXPECT_EQ(c.turn[0] - '0', turn) << c.why;
    EXPECT_FALSE(gamefileexists(LockFile));
  }
}

// The bombing step writes back the ship map as the file holds it at that
// moment, never the one loaded at the top of the pass.
TEST_F(GameFiles, BombingKeepsShipsPlacedDuringThePass) {
  Maze hit = {}, ship = {};
  ASSERT_TRUE(same(loadboth(hit, ship), FileFine, nullptr));
  std::string placed = mapwith({{1, 1}, {1, 2}, {1, 3}}, '3');
  put(ShipFile, placed); // another copy placed meanwhile
  BombEnd bombed = BombNotDropped;
  int turn = 0;
  ASSERT_TRUE(
      same(dropbomb(1, 2, 1, 3, hit, ship, bombed, turn), FileFine, nullptr));
  EXPECT_EQ(placed, file(ShipFile));
  EXPECT_EQ(mapwith({{1, 2}}, '3'), file(HitFile));
  EXPECT_EQ(3, ship[1][1]);
}

TEST_F(GameFiles, PlacingAddsToTheShipMapAsItIsNow) {
  const int ships[3][2] = {{0, 0}, {5, 5}, {9, 9}};
  Maze hit = {}, ship = {};
  put(ShipFile, mapwith({{2, 2}, {3, 3}, {4, 4}}, '2') + "\n");
  put(TurnFile, "2");
  Placing placing = {9, 0, -1, true, true};
  ASSERT_TRUE(
      same(placeships(ships, 1, 3, hit, ship, placing), FileFine, nullptr));
  EXPECT_FALSE(placing.over);
  EXPECT_FALSE(placing.fleetthere);
  EXPECT_EQ(-1, placing.taken);
  EXPECT_EQ(2, placing.turn) << "the turn as it is when the ships are written";
  EXPECT_EQ(0, placing.bombs);
  EXPECT_EQ(mapwith({{0, 0}, {5, 5}, {9, 9}}, '1',
                    mapwith({{2, 2}, {3, 3}, {4, 4}}, '2')),
            file(ShipFile));
  EXPECT_EQ(1, ship[9][9]);
  EXPECT_EQ(2, ship[3][3]);
}

// A cell that another copy took, or that has been bombed, since the player
// chose it: nothing is written and the first such ship is named. Nothing
// is written either once a player is out, or when the player's fleet is on
// the map (another copy signed in as the player placed it first).
TEST_F(GameFiles, PlacingRefusesACellTakenMeanwhile) {
  struct Case {
    std::string mat, hit;
    int taken;
    bool over, fleetthere;
  };
  const std::string fleet = mapwith({{1, 1}, {2, 2}, {3, 3}}, '1');
  const std::vector<Case> cases = {
      {mapwith({{5, 5}}, '2'), zeros, 1, false, false},
      {mapwith({{9, 9}, {0, 0}}, '3'), zeros, 0, false, false},
      {zeros, mapwith({{9, 9}}, '9'), 2, false, false},
      {zeros, mapwith({{0, 0}}, '2'), 0, false, false},
      // A game that is over takes no ships, on free cells too.
      {zeros, mapwith({{1, 1}, {1, 2}, {1, 3}}, '3'), -1, true, false},
      // Three ships of the player, or six (a folder of an older build):
      // none more, also where one was chosen on a cell bombed since.
      {fleet, zeros, -1, false, true},
      {fleet, mapwith({{9, 9}}, '9'), -1, false, true},
      {mapwith({{4, 4}, {4, 5}, {4, 6}}, '1', fleet), zeros, -1, false, true},
  };
  const int ships[3][2] = {{0, 0}, {5, 5}, {9, 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mat + " " + c.hit);
    put(ShipFile, c.mat);
    put(HitFile, c.hit);
    Maze hit = {}, ship = {};
    Placing placing = {};
    ASSERT_TRUE(
        same(placeships(ships, 1, 3, hit, ship, placing), FileFine, nullptr));
    EXPECT_EQ(c.taken, placing.taken);
    EXPECT_EQ(c.over, placing.over);
    EXPECT_EQ(c.fleetthere, placing.fleetthere);
    EXPECT_EQ(c.mat, file(ShipFile));
    EXPECT_EQ(c.mat[11] - '0', ship[1][1]) << "the map as it is";
    EXPECT_FALSE(gamefileexists(LockFile));
  }
}

// Two ships of the player on the map (a folder set up by hand) are no
// fleet: three more are placed, as for a player with none.
TEST_F(GameFiles, PlacingAddsToFewerThanAFleet) {
  const int ships[3][2] = {{0, 0}, {5, 5}, {9, 9}};
  const std::string two = mapwith({{2, 2}, {3, 3}}, '1');
  put(ShipFile, two);
  Maze hit = {}, ship = {};
  Placing placing = {};
  ASSERT_TRUE(
      same(placeships(ships, 1, 3, hit, ship, placing), FileFine, nullptr));
  EXPECT_FALSE(placing.fleetthere);
  EXPECT_EQ(mapwith({{0, 0}, {5, 5}, {9, 9}}, '1', two), file(ShipFile));
}

TEST_F(GameFiles, FailureNamesTheFileAndEndsWithStatus2) {
  FileFault fault = {FileShort, ShipFile};
  EXPECT_EXIT(gamefilefailure(fault, true), ::testing::ExitedWithCode(2),
              "^client: mat.txt holds fewer than 100 characters; newgame sets "
              "up a game in this folder\n$");
  FileFault gone = {FileGone, HitFile};
  EXPECT_EXIT(gamefilefailure(gone, false), ::testing::ExitedWithCode(2),
              "^\nclient: hit.txt is missing; the game cannot go on\n$");
}
