// Plays the real solo program on a pseudo-terminal, as a player does:
// every prompt and every pause of the computer is answered when it shows.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"

namespace {

const std::string redhit = "\033[0;91;40m\u2666";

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
  // The game's last text, then the terminal's attributes reset and the
  // cursor on a fresh line for the shell.
  const std::string ending = GameOver + "\033[0m\n";
  EXPECT_EQ(ending, tail.substr(tail.size() - ending.size()));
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
