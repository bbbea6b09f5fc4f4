// Plays the real solo program on a pseudo-terminal, as a player does:
// every prompt and every pause of the computer is answered when it shows.
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"

namespace {

const std::string redhit = "\033[0;91;40m\u2666";
const std::string greenhit = "\033[0;92;40m\u2666";

// The computer's twelve ship cells, which the player bombs in turn.
const std::vector<std::pair<int, int>> computerfleet = {
    {2, 2}, {3, 2}, {4, 2}, {2, 4}, {3, 4}, {4, 4},
    {6, 2}, {6, 3}, {6, 4}, {5, 6}, {6, 6}, {7, 6}};

std::string entry(int row, int column) {
  return std::to_string(row) + " " + std::to_string(column) + "\n";
}

// Answers every pause of the computer's turn until the next prompt (true)
// or the end of the game (false). `pauses` counts the answers.
bool answerpauses(PtySession &solo, int &pauses) {
  for (;;) {
    int seen = solo.waitforany({SoloPrompt, SoloTry, SoloHit, GameOver});
    if (seen == 0)
      return true;
    if (seen == 3 || seen < 0)
      return false;
    solo.type("0\n");
    pauses++;
  }
}

// The last frame before the read mark: from the last clearing to the mark.
std::string lastframe(const PtySession &solo) {
  std::string shown =
      solo.output().substr(0, solo.output().size() - solo.sincemark().size());
  std::size_t at = shown.rfind(Clear);
  return at == std::string::npos ? shown : shown.substr(at);
}

} // namespace

TEST(SoloGame, PlayedToTheEndOverThePlayersWin) {
  PtySession solo(programpath("solo"));
  ASSERT_TRUE(solo.waitfor(SoloPrompt));
  std::string first = lastframe(solo);
  EXPECT_EQ(0u, first.find(Clear + "\n      0 1 2 3 4 5 6 7 8 9"));

  int pauses = 0;
  std::size_t shots = 0;
  bool going = true;
  for (; going && shots < computerfleet.size(); shots++) {
    solo.type(entry(computerfleet[shots].first, computerfleet[shots].second));
    going = answerpauses(solo, pauses);
    if (going) {
      EXPECT_EQ(static_cast<int>(shots + 1), countof(lastframe(solo), redhit))
          << "each shot on a computer ship shows as a red diamond";
    }
  }
  EXPECT_FALSE(going) << "the game goes on after the last ship cell";
  EXPECT_EQ(computerfleet.size(), shots);
  EXPECT_GE(pauses, 1) << "the first computer turn hits (1,1) and pauses";
  EXPECT_TRUE(solo.waitforend());
  EXPECT_EQ(0, solo.wait());
  std::string tail = solo.output().substr(solo.output().rfind(Clear));
  EXPECT_EQ(11, countof(tail, redhit)) << "the frame is not drawn again";
  // The game's last text, the result on a line of its own, then the
  // terminal's attributes reset with the cursor on a fresh line already.
  std::size_t over = tail.rfind(GameOver);
  ASSERT_NE(std::string::npos, over);
  const std::string result = GameOver + "\nsolo: you won: ";
  EXPECT_EQ(result, tail.substr(over, result.size()));
  EXPECT_EQ("\n\033[0m", tail.substr(tail.size() - 5));
}

namespace {

// A game played to its end with the player's shots in `shots`, each cell
// typed in turn until GAME OVER (a cell bombed before is refused and the
// next one typed): what the program wrote after GAME OVER, and the last
// frame drawn. False when the shots ran out first.
bool playtotheend(const std::vector<std::pair<int, int>> &shots,
                  std::string &after, std::string &frame) {
  PtySession solo(programpath("solo"));
  if (!solo.waitfor(SoloPrompt))
    return false;
  int pauses = 0;
  for (const std::pair<int, int> &shot : shots) {
    frame = lastframe(solo);
    solo.type(entry(shot.first, shot.second));
    if (!answerpauses(solo, pauses)) {
      EXPECT_TRUE(solo.waitforend());
      EXPECT_EQ(0, solo.wait());
      after = solo.sincemark();
      return true;
    }
  }
  return false;
}

// The cells of neither fleet, row by row: shots that hit nothing.
std::vector<std::pair<int, int>> watercells() {
  const std::vector<std::pair<int, int>> playerfleet = {
      {1, 1}, {1, 2}, {1, 3}, {4, 6}, {4, 7}, {4, 8},
      {8, 1}, {8, 2}, {8, 3}, {8, 6}, {8, 7}, {8, 8}};
  std::vector<std::pair<int, int>> water;
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++) {
      std::pair<int, int> cell(r, c);
      bool ship = false;
      for (const auto &fleet : {playerfleet, computerfleet})
        for (const auto &s : fleet)
          ship = ship || s == cell;
      if (!ship)
        water.push_back(cell);
    }
  return water;
}

struct Outcome {
  const char *name;
  int playerhits;     // ship cells of the computer that the player bombs first
  bool water;         // then water until the computer has won
  const char *result; // the result line, up to the other side's hits
  const char *after;  // what follows those hits
};

} // namespace

// GAME OVER is the same for both outcomes; the line after it, on standard
// error, says who won and the hits of both sides. The side that lost has
// the hits drawn in the last frame, and one more at most: the computer's
// answer to the last shot is not drawn.
TEST(SoloGame, SaysWhoWonAndTheHitsOfBoth) {
  const Outcome outcomes[] = {
      {"player", 12, false,
       "solo: you won: you hit all 12 cells of the computer's ships, and it "
       "hit ",
       " of yours\n"},
      {"computer", 5, true,
       "solo: the computer won: it hit all 12 of your ship cells, and you "
       "hit ",
       " of its\n"},
  };
  for (const Outcome &o : outcomes) {
    SCOPED_TRACE(o.name);
    std::vector<std::pair<int, int>> shots(
        computerfleet.begin(), computerfleet.begin() + o.playerhits);
    if (o.water)
      for (const auto &cell : watercells())
        shots.push_back(cell);
    std::string after;
    std::string frame;
    ASSERT_TRUE(playtotheend(shots, after, frame)) << "the game did not end";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        after, m, std::regex("^\n(solo: [^\n]*hit )([0-9]+)( of [a-z]+\n)")))
        << after;
    EXPECT_EQ(o.result, m.str(1));
    EXPECT_EQ(o.after, m.str(3));
    int losershits = std::stoi(m.str(2));
    if (o.water) {
      EXPECT_EQ(o.playerhits, losershits);
    } else {
      int drawn = countof(frame, greenhit);
      EXPECT_LE(drawn, losershits);
      EXPECT_GE(drawn + 1, losershits);
    }
  }
}

TEST(SoloGame, RefusedEntriesBringTheSameFrameAgain) {
  PtySession solo(programpath("solo"));
  ASSERT_TRUE(solo.waitfor(SoloPrompt));
  std::string first = lastframe(solo);
  for (const char *refused :
       {"10 0\n", "0 10\n", "-1 5\n", "1 1\n", "abc\n", "7 x\n"}) {
    solo.type(refused);
    ASSERT_TRUE(solo.waitfor(SoloPrompt)) << refused;
    EXPECT_EQ(first, lastframe(solo)) << refused;
  }
  EXPECT_EQ(std::string::npos, solo.output().find(SoloHit))
      << "the computer does not move after a refused entry";

  int pauses = 0;
  solo.type("5 5\n");
  ASSERT_TRUE(answerpauses(solo, pauses));
  std::string second = lastframe(solo);
  EXPECT_NE(first, second);
  for (const char *bombed : {"5 5\n", "1 1\n"}) {
    solo.type(bombed);
    ASSERT_TRUE(solo.waitfor(SoloPrompt)) << bombed;
    EXPECT_EQ(second, lastframe(solo)) << bombed << " was bombed before";
  }
}

TEST(SoloGame, PauseSkipsALineThatIsNotANumber) {
  PtySession solo(programpath("solo"));
  ASSERT_TRUE(solo.waitfor(SoloPrompt));
  solo.type("5 5\n");
  ASSERT_TRUE(solo.waitfor(SoloHit + "0"));
  // If "abc" ended the pause, "0 2" would bomb (0,2) and "2" stay behind.
  solo.type("abc\n0 2\n2\n");
  ASSERT_TRUE(solo.waitfor(SoloPrompt));
  ASSERT_TRUE(solo.waitfor(SoloPrompt)) << "the computer answered (2,2)";
  std::string frame = lastframe(solo);
  EXPECT_NE(std::string::npos, frame.find("2  |0|0|\033[0;91;40m\u2666"))
      << frame;
}

TEST(SoloGame, EndOfInputEndsTheGameAtOnce) {
  for (bool atpause : {false, true}) {
    PtySession solo(programpath("solo"));
    ASSERT_TRUE(solo.waitfor(SoloPrompt));
    if (atpause) {
      solo.type("5 5\n");
      ASSERT_TRUE(solo.waitfor(SoloHit));
    }
    solo.sendeof();
    EXPECT_TRUE(solo.waitfor("standard input has ended"));
    EXPECT_EQ(1, solo.wait()) << (atpause ? "at a pause" : "at the prompt");
  }
}
