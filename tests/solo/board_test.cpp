/*
 * Pins the fixed fleets, the exact text of a drawn frame and the result of the end check. The
 * frame tests fill the boards, run display under capture, which collects what goes to std::cout,
 * and compare that text with strings built from the constants below. Boards start zeroed, so a
 * test sets just the cells it is about.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

#include "capture.h"
#include "solo.h"

namespace {

// Stands first because zeroleft and shipleft copy it while they are initialised, in order of
// definition.
const std::string grey = colour(7);
const std::string header =
    "\n      0 1 2 3 4 5 6 7 8 9                  0 1 2 3 4 5 6 7 8 9";
const std::string rule =
    "\n     ____________________                 _____________________";
const std::string zeroleft = "|" + grey + "0";
// A ship cell sets its colour after the bar and returns to grey after the glyph, so the next bar
// is grey again.
const std::string shipleft = "|" + colour(10) + "\u21A8" + grey;

// The player's fleet as the rules of the game list it.
const std::set<std::pair<int, int>> playerfleet = {
    {1, 1}, {1, 2}, {1, 3}, {4, 6}, {4, 7}, {4, 8},
    {8, 1}, {8, 2}, {8, 3}, {8, 6}, {8, 7}, {8, 8}};
const std::set<std::pair<int, int>> computerfleet = {
    {2, 2}, {3, 2}, {4, 2}, {2, 4}, {3, 4}, {4, 4},
    {6, 2}, {6, 3}, {6, 4}, {5, 6}, {6, 6}, {7, 6}};

// Returns a set, so one comparison catches both missing and extra cells.
std::set<std::pair<int, int>> cellsholding(const Maze maze, int value) {
  std::set<std::pair<int, int>> cells;
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++)
      if (maze[r][c] == value)
        cells.insert({r, c});
  return cells;
}

} // namespace

TEST(Fleets, AreTheFixedTwelveCellsOfEachSide) {
  Maze player = {}, computer = {};
  mazegeneraterplayer(player);
  mazegeneratercomputer(computer);
  EXPECT_EQ(playerfleet, cellsholding(player, 1));
  EXPECT_EQ(computerfleet, cellsholding(computer, 1));
  // 100 cells less 12 ship cells: together with the checks above, no cell holds a value other than
  // 0 or 1.
  EXPECT_EQ(88u, cellsholding(player, 0).size());
  EXPECT_EQ(88u, cellsholding(computer, 0).size());
}

TEST(Frame, StartOfGameByteForByte) {
  Maze player = {}, hit = {};
  mazegeneraterplayer(player);
  std::string expected = header;
  for (int r = 0; r < 10; r++) {
    expected += rule + "\n  " + std::to_string(r) + "  ";
    for (int c = 0; c < 10; c++)
      expected += playerfleet.count({r, c}) ? shipleft : zeroleft;
    expected += "              " + std::to_string(r) + "  ";
    // An empty right row carries no colour sequence; it stays in the grey that the left row's last
    // cell set.
    expected += "|0|0|0|0|0|0|0|0|0|0|";
  }
  EXPECT_EQ(expected, capture([&] { display(player, hit); }));
}

TEST(Frame, FirstRowsAsThePlayerSeesThem) {
  Maze player = {}, hit = {};
  mazegeneraterplayer(player);
  std::string screen = capture([&] { display(player, hit); });
  std::string plain;
  // Drops the colour sequences: i jumps to the closing 'm' and the loop's increment steps past it.
  for (std::size_t i = 0; i < screen.size(); i++) {
    if (screen[i] == '\033')
      i = screen.find('m', i);
    else
      plain += screen[i];
  }
  // Position 0 means the frame begins with this text; later rows are left unchecked.
  EXPECT_EQ(
      0u,
      plain.find("\n      0 1 2 3 4 5 6 7 8 9                  0 1 2 3 4 5 6 "
                 "7 8 9\n     ____________________                 "
                 "_____________________\n  0  |0|0|0|0|0|0|0|0|0|0          "
                 "    0  |0|0|0|0|0|0|0|0|0|0|\n     ____________________   "
                 "              _____________________\n  1  "
                 "|0|\u21A8|\u21A8|\u21A8|0|0|0|0|0|0              1  "
                 "|0|0|0|0|0|0|0|0|0|0|"));
}

TEST(Frame, EveryRightBoardCodeHasItsGlyphAndColour) {
  Maze player = {}, hit = {};
  hit[0][1] = 1;
  hit[0][2] = 4;
  hit[0][3] = 5;
  // The very last cell, to show that grey returns even at the end of the frame.
  hit[9][9] = 5;
  std::string screen = capture([&] { display(player, hit); });
  // The leading gap ties the match to the right board, since left rows start differently.
  std::string row0right = "              0  |0|" + colour(9) + "\u263C" + grey +
                          "|" + colour(12) + "\u2666" + grey + "|" +
                          colour(10) + "\u2666" + grey + "|0|0|0|0|0|0|" + rule;
  EXPECT_NE(std::string::npos, screen.find(row0right)) << screen;
  std::string row9right =
      "9  |0|0|0|0|0|0|0|0|0|" + colour(10) + "\u2666" + grey + "|";
  // Stops here if the frame is too short, as the unsigned subtraction below would wrap.
  ASSERT_GE(screen.size(), row9right.size());
  EXPECT_EQ(row9right, screen.substr(screen.size() - row9right.size()))
      << "the frame ends with row 9's closing bar, colour 7 current";
}

TEST(Frame, NoColourIsSetBeforeTheFirstCell) {
  Maze player = {}, hit = {};
  std::string screen = capture([&] { display(player, hit); });
  std::string opening = header + rule + "\n  0  |";
  EXPECT_EQ(opening, screen.substr(0, opening.size()));
  EXPECT_EQ(grey, screen.substr(opening.size(), grey.size()));
}

// Just 12 counts: 13 fours give 0, and with 12 of both the fours decide, giving 2.
TEST(EndTest, CountsFourFirstThenFive) {
  struct Case {
    int fours, fives, ones;
    int expected;
  } cases[] = {
      {0, 0, 0, 0},   {11, 11, 0, 0}, {12, 0, 0, 2}, {12, 12, 0, 2},
      {11, 12, 0, 3}, {0, 12, 30, 3}, {5, 5, 60, 0}, {13, 0, 0, 0},
  };
  for (const Case &c : cases) {
    Maze hit = {};
    // Runs on through all three loops so no group overwrites another; cell 12 is row 1, column 2.
    int cell = 0;
    for (int i = 0; i < c.fours; i++, cell++)
      hit[cell / 10][cell % 10] = 4;
    for (int i = 0; i < c.fives; i++, cell++)
      hit[cell / 10][cell % 10] = 5;
    for (int i = 0; i < c.ones; i++, cell++)
      hit[cell / 10][cell % 10] = 1;
    EXPECT_EQ(c.expected, checkend(hit))
        << c.fours << " fours, " << c.fives << " fives, " << c.ones << " ones";
  }
}
