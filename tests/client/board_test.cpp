// The client's two boards and its elimination test.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "capture.h"
#include "client.h"

namespace {

const std::string grey = colour(7);
const std::string cyan = colour(11);
const std::string red = colour(12);
const std::string yellow = colour(14);

const std::string titles =
    "\n\n             Players Maze                     Hits         ";
const std::string numbers = "\n\n            0 1 2 3 4 5 6 7 8 9         0 1 2 "
                            "3 4 5 6 7 8 9";
const std::string rule =
    "\n\n           _____________________      _____________________";

// The pieces that a cell can be drawn as.
const std::string emptycell = grey + "| ";
const std::string misscell = grey + "|" + red + "x" + yellow;
std::string numbercell(const std::string &number) {
  return grey + "|" + yellow + number;
}

// Everything a row writes before its first left cell, and between boards.
std::string rowstart(int r) {
  return grey + rule + "\n        " + cyan + std::to_string(r) + "  ";
}
std::string between(int r) {
  return grey + "|   " + cyan + std::to_string(r) + "  ";
}

// Player 2 of three: own ships at (0,1) and (2,6), player 1's at (1,1) and
// player 3's at (3,9); misses at (0,0), (2,4) and (9,9); player 2's ship at
// (0,1) and player 1's at (1,1) destroyed.
void examplemazes(Maze ship, Maze hit) {
  ship[0][1] = 2;
  ship[2][6] = 2;
  ship[1][1] = 1;
  ship[3][9] = 3;
  hit[0][0] = Miss;
  hit[2][4] = Miss;
  hit[9][9] = Miss;
  hit[0][1] = 2;
  hit[1][1] = 1;
}

// The last colour change in `screen`.
std::string lastcolour(const std::string &screen) {
  std::size_t at = screen.rfind("\033[0;");
  return at == std::string::npos ? "" : screen.substr(at, grey.size());
}

} // namespace

TEST(Displaym, WholeFrameByteForByte) {
  Maze ship = {}, hit = {};
  examplemazes(ship, hit);
  std::string expected = cyan + titles + numbers;
  for (int r = 0; r < 10; r++) {
    expected += rowstart(r);
    for (int c = 0; c < 10; c++)
      expected += ship[r][c] == 2 ? numbercell("2") : emptycell;
    expected += between(r);
    for (int c = 0; c < 10; c++) {
      if (hit[r][c] == 0)
        expected += emptycell;
      else if (hit[r][c] == Miss)
        expected += misscell;
      else
        expected += numbercell(std::to_string(hit[r][c]));
    }
    expected += "|";
  }
  EXPECT_EQ(expected, capture([&] { displaym(ship, hit, 2); }));
}

TEST(Displaym, TopOfTheFrameAsThePlayerSeesIt) {
  Maze ship = {}, hit = {};
  examplemazes(ship, hit);
  std::string plain;
  std::string screen = capture([&] { displaym(ship, hit, 2); });
  for (std::size_t i = 0; i < screen.size(); i++) {
    if (screen[i] == '\033')
      i = screen.find('m', i);
    else
      plain += screen[i];
  }
  EXPECT_EQ(0u, plain.find("\n\n             Players Maze                   "
                           "  Hits         \n\n            0 1 2 3 4 5 6 7 8 "
                           "9         0 1 2 3 4 5 6 7 8 9\n\n           "
                           "_____________________      _____________________"
                           "\n        0  | |2| | | | | | | | |   0  "
                           "|x|2| | | | | | | | |\n\n           "
                           "_____________________      _____________________"
                           "\n        1  | | | | | | | | | | |   1  "
                           "| |1| | | | | | | | |\n\n           "
                           "_____________________      _____________________"
                           "\n        2  | | | | | | |2| | | |   2  "
                           "| | | | |x| | | | | |\n\n"));
  // Another player's ship is never shown on the left, destroyed or not.
  EXPECT_NE(std::string::npos,
            plain.find("\n        3  | | | | | | | | | | |   3  "));
}

// The colour that the frame leaves for the caller's next text, and the
// closing bar of the last row, follow the last right cell.
TEST(Displaym, LeavesTheColourOfTheLastRightCell) {
  struct Case {
    int last;
    std::string colour;
  };
  for (const Case &c :
       std::vector<Case>{{0, grey}, {Miss, yellow}, {3, yellow}}) {
    Maze ship = {}, hit = {};
    hit[9][9] = c.last;
    std::string screen = capture([&] { displaym(ship, hit, 1); });
    EXPECT_EQ(c.colour, lastcolour(screen)) << c.last;
    EXPECT_EQ('|', screen.back()) << c.last;
  }
}

// Odd values from a hostile file are written in full and push the row on.
TEST(Displaym, WritesOddValuesInFull) {
  Maze ship = {}, hit = {};
  hit[4][0] = -38;
  hit[4][1] = 207;
  ship[4][0] = -38;
  std::string screen = capture([&] { displaym(ship, hit, -38); });
  EXPECT_NE(std::string::npos, screen.find(between(4) + numbercell("-38") +
                                           numbercell("207") + emptycell));
  EXPECT_NE(std::string::npos, screen.find(cyan + "4  " + numbercell("-38")));
}

TEST(Checkendm, Table) {
  struct Case {
    std::vector<int> cells; // values put into consecutive cells
    int playerCount;
    int expected;
  };
  const std::vector<Case> cases = {
      {{}, 3, 0},
      {{}, 8, 0},
      {{2, 2, 2}, 3, 2},
      {{1, 1, 1, 3, 3, 3}, 3, 1},
      {{3, 3, 3}, 3, 3},
      {{3, 3}, 3, 0},
      {{2, 2, 2, 2}, 3, 2}, // a restarted player's fourth ship hit too
      {{1, 1, 1, 1, 1, 1}, 3, 1},
      {{3, 3, 3, 3, 2, 2}, 3, 3},
      {{4, 4, 4}, 3, 0},  // above the count: nobody's
      {{9, 9, 9}, 8, 0},  // misses
      {{9, 9, 9}, 12, 0}, // a miss is never a player's
      {{2, 2, 2}, 0, 0},  // no players to test
      {{1, 1, 1}, -1, 0},
      {{8, 8, 8, 5, 5, 5}, 8, 5}, // the lowest out wins
      {{0, 0, 0, -1, -1, -1}, 3, 0},
  };
  for (const Case &c : cases) {
    Maze hit = {};
    // Spread over the board so that row 9 and column 9 are used too.
    const int spots[] = {99, 9, 90, 45, 19, 91, 0, 55};
    for (std::size_t i = 0; i < c.cells.size(); i++)
      hit[spots[i] / 10][spots[i] % 10] = c.cells[i];
    EXPECT_EQ(c.expected, checkendm(hit, c.playerCount))
        << "case with " << c.cells.size() << " cells, count " << c.playerCount;
  }
}
