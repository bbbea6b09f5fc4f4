// The computer's turn on the scenarios of a real game. The test binary runs
// under libfaketime with the clock moving one second per call, so every
// random try is seeded afresh.
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "solo.h"

namespace {

// The whole state of a game as main keeps it.
struct Game {
  Maze player = {}, computer = {}, hit = {}, xy = {};
  Coordinate target = {0, 0};
  Coordinate l = {0, 0};
  int searchMode = 1;
  std::string unread;

  Game() {
    mazegeneraterplayer(player);
    mazegeneratercomputer(computer);
  }

  // Plays one computer's turn with plenty of numbers for the pauses;
  // returns its trace. `pauses` counts the numbers it read.
  std::string turn(int *pauses = nullptr) {
    std::string input;
    for (int i = 0; i < 500; i++)
      input += "0\n";
    std::string out = capture(
        [this] {
          compchance(computer, hit, xy, target, l, searchMode);
          computershot(player, hit, xy, target, l, searchMode);
        },
        input, &unread);
    if (pauses)
      *pauses = 500 - static_cast<int>(unread.size() / 2);
    return out;
  }

  // Puts the game in the state of a fresh hit at (r, c) found by random
  // search: follow-up starts there with code 0.
  void freshhit(int r, int c) {
    hit[r][c] = ComputerHit;
    xy[r][c] = 0;
    l[0] = r;
    l[1] = c;
    searchMode = 0;
  }

  std::pair<int, int> shot() const { return {target[0], target[1]}; }
};

const std::string hittrace = "the xy[l[0]][l[1]] = ";

// Checks the random tries in a trace: each try shows its cell and whether
// it was accepted; only the last is, and it is a cell that may be shot.
void checkrandomtries(const Game &before, const std::string &trace,
                      const Game &after) {
  static const std::regex tryline("  ([1-8])([1-8])= x,y  condition = ([01])");
  std::vector<std::smatch> tries;
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), tryline);
       it != std::sregex_iterator(); ++it)
    tries.push_back(*it);
  ASSERT_FALSE(tries.empty()) << trace;
  for (std::size_t i = 0; i < tries.size(); i++) {
    int r = std::stoi(tries[i][1]), c = std::stoi(tries[i][2]);
    bool free = before.hit[r][c] == 0 && before.computer[r][c] != 1;
    EXPECT_EQ(free ? "1" : "0", tries[i][3].str()) << "try " << r << c;
    EXPECT_EQ(i + 1 == tries.size(), free) << "try " << r << c;
  }
  int r = std::stoi(tries.back()[1]), c = std::stoi(tries.back()[2]);
  EXPECT_EQ(std::make_pair(r, c), after.shot());
}

} // namespace

TEST(ComputerTurn, FirstShotIsAlwaysOneOneAndHits) {
  Game game;
  game.hit[5][5] = Bombed; // the player's shot of the same turn
  int pauses = 0;
  EXPECT_EQ(hittrace + "0", game.turn(&pauses));
  EXPECT_EQ(1, pauses);
  EXPECT_EQ(std::make_pair(1, 1), game.shot());
  EXPECT_EQ(ComputerHit, game.hit[1][1]);
  EXPECT_EQ(1, game.l[0]);
  EXPECT_EQ(1, game.l[1]);
  EXPECT_EQ(0, game.searchMode);
  EXPECT_EQ(0, game.xy[1][1]);
}

TEST(ComputerTurn, OpeningFollowsTheFirstShipAndFinishesIt) {
  Game game;
  game.turn();
  int pauses = -1;
  EXPECT_EQ("", game.turn(&pauses)) << "a miss writes nothing";
  EXPECT_EQ(0, pauses);
  EXPECT_EQ(std::make_pair(0, 1), game.shot());
  EXPECT_EQ(Bombed, game.hit[0][1]);
  EXPECT_EQ(0, game.searchMode) << "a miss in follow-up keeps follow-up";
  EXPECT_EQ(hittrace + "1", game.turn());
  EXPECT_EQ(std::make_pair(1, 2), game.shot());
  EXPECT_EQ(hittrace + "1", game.turn());
  EXPECT_EQ(std::make_pair(1, 3), game.shot());

  Game before = game;
  std::string trace = game.turn();
  EXPECT_EQ(0u, trace.find("came here4")) << trace;
  for (int c = 1; c <= 3; c++)
    EXPECT_EQ(LineFinished, game.xy[1][c]);
  checkrandomtries(before, trace, game);
}

TEST(ComputerTurn, OpeningSkipsACellThePlayerBombed) {
  Game game;
  game.turn();
  game.hit[0][1] = Bombed;
  EXPECT_EQ(hittrace + "1", game.turn());
  EXPECT_EQ(std::make_pair(1, 2), game.shot());
}

TEST(ComputerTurn, RowFourShipFirstHitInTheMiddle) {
  Game game;
  game.freshhit(4, 7);
  std::vector<std::pair<std::string, std::pair<int, int>>> expected = {
      {"", {3, 7}},
      {hittrace + "1", {4, 8}},
      {"", {4, 9}},
      {hittrace + "3", {4, 6}},
  };
  for (const auto &step : expected) {
    EXPECT_EQ(step.first, game.turn());
    EXPECT_EQ(step.second, game.shot());
  }
  Game before = game;
  std::string trace = game.turn();
  EXPECT_EQ(0u, trace.find("  ")) << "finished from the left, no text";
  for (int c = 6; c <= 8; c++)
    EXPECT_EQ(LineFinished, game.xy[4][c]);
  checkrandomtries(before, trace, game);
}

TEST(ComputerTurn, RowFourShipFirstHitAtItsEnd) {
  Game game;
  game.freshhit(4, 8);
  std::vector<std::pair<std::string, std::pair<int, int>>> expected = {
      {"", {3, 8}},
      {"", {4, 9}},
      {"", {5, 8}},
      {hittrace + "3", {4, 7}},
      {hittrace + "3", {4, 6}},
  };
  for (const auto &step : expected) {
    EXPECT_EQ(step.first, game.turn());
    EXPECT_EQ(step.second, game.shot());
  }
  std::string trace = game.turn();
  EXPECT_EQ(std::string::npos, trace.find("came here"));
  EXPECT_EQ(LineFinished, game.xy[4][6]);
}

// Above (8,6) lies (7,6), a cell of the computer's own fleet: the computer
// treats it as a missed probe and never shoots it, so a hit of the player's
// there stays and the computer's fleet can still be destroyed.
TEST(ComputerTurn, RowEightShipNeverShootsTheComputersOwnCell) {
  for (int playerhitfirst = 0; playerhitfirst < 2; playerhitfirst++) {
    Game game;
    if (playerhitfirst)
      game.hit[7][6] = PlayerHit;
    game.freshhit(8, 6);
    EXPECT_EQ(hittrace + "1", game.turn());
    EXPECT_EQ(std::make_pair(8, 7), game.shot());
    EXPECT_EQ(hittrace + "1", game.turn());
    EXPECT_EQ(std::make_pair(8, 8), game.shot());
    Game before = game;
    std::string trace = game.turn();
    EXPECT_EQ(0u, trace.find("came here4")) << trace;
    checkrandomtries(before, trace, game);
    EXPECT_EQ(playerhitfirst ? PlayerHit : NotBombed, game.hit[7][6]);
  }
}

TEST(ComputerTurn, RandomShotAfterAFinishedLine) {
  Game game;
  game.freshhit(1, 1);
  game.hit[1][2] = game.hit[1][3] = ComputerHit;
  game.xy[1][1] = 1;
  game.l[1] = 3;
  game.xy[1][3] = 1;
  game.xy[1][2] = 1;
  // Leave only one cell that may be shot: the random search must find it.
  for (int r = 1; r <= 8; r++)
    for (int c = 1; c <= 8; c++)
      if (game.hit[r][c] == NotBombed && game.computer[r][c] != 1)
        game.hit[r][c] = Bombed;
  game.hit[4][6] = NotBombed;
  Game before = game;
  int pauses = 0;
  std::string trace = game.turn(&pauses);
  EXPECT_EQ(0u, trace.find("came here4"));
  checkrandomtries(before, trace, game);
  EXPECT_EQ(std::make_pair(4, 6), game.shot());
  EXPECT_NE(std::string::npos, trace.find(hittrace + "4"))
      << "the hit trace shows the finished line's code";
  EXPECT_EQ(0, game.xy[4][6]) << "a finished line's code is not carried";
  EXPECT_EQ(0, game.searchMode);
  int tries = 0;
  for (std::size_t at = trace.find("condition = "); at != std::string::npos;
       at = trace.find("condition = ", at + 1))
    tries++;
  EXPECT_EQ(tries + 1, pauses) << "one pause per try and one for the hit";
}
