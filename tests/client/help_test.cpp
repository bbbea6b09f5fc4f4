// The help screen: its texts and colours, and its three ways out.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "capture.h"
#include "client.h"

namespace {

// ESC[H puts the cursor in the top left corner and ESC[2J erases the screen.
const std::string clear = "\033[H\033[2J";

// No colour code stands in this text: it takes the colour 12 that `screen` sets before it.
const std::string rules =
    "\n\n\n    The main things to remember are   : "
    "\n\n    1.  There are 4 ships for each player each of size = 3 "
    "\n"
    "\n\t  ___|____|____"
    "\n\t  _P_|__P_|__P_"
    "\n\t  ___|____|____"
    "\n\t     |    |"
    "\n\n    2.  The ships are placed on a 10X10 matrix "
    "\n\n    3.  The ships are placed horizontally or vertically "
    "\n"
    "\n\t  ___|____|____          ___|_P__|____  "
    "\n\t  _P_|__P_|__P_          ___|_P__|____  "
    "\n\t  ___|____|____          ___|_P__|____  "
    "\n\t     |    |                 |    |    "
    "\n\n    4.  The bombs have to be placed using co-ordinates like 0 0 "
    "\n\n    5.  Once a player hits the opponents ship or misses it a color "
    "coded "
    "\n        symbol is used to denote it"
    "\n\n    6.  After the player's turn the computer will hit a block and it "
    "\n        shown in Hit maze "
    "\n\n    7.  While gameplay you can view these instructions again by "
    "pressing 10 10\n        and quit if required "
    "\n\n    8.  The Ships dont move  "
    "\n\n    9.  Make the terminal screen fullscreen for better viewing "
    "experience.   ";

// Each sample letter but the last is followed by a return to colour 15. The closing "p" leaves
// colour 14 on, so `question` has to begin with its own colour(15).
const std::string legend =
    colour(15) + "\n\n\n    The color codes are as follows  : " +
    "\n\n    For Player Maze :\n" +
    "\n    1.  The ships of player :   " + colour(14) + "P" + colour(15) +
    "\n\n    For Hit Maze :\n" +
    "\n    2.  The places where bomb was placed but nothing was there :   " +
    colour(9) + "o" + colour(15) +
    "\n    3.  The destroyed ships of computer :   " + colour(12) + "c" +
    colour(15) + "\n    4.  The destroyed ships of player :   " + colour(14) +
    "p";

const std::string question =
    colour(15) + "\n\n\n        Do you want to continue and play  (Y/N) :  ";

// Nothing resets the colour after this text, so colour 14 is still on when the program quits from
// here; the play test of the ways out looks for that.
const std::string farewell =
    colour(14) + "\n\n\t It was a pleasure having You play our game, Hoping "
                 "to see you soon !!\n\t (enter y to exit)";

// Joined when the program starts, in order of definition, so it must stay below the strings it is
// made of.
const std::string screen = clear + colour(12) + rules + legend + question;

} // namespace

// Each answer and what it leaves unread. The screen is called again for
// every case, and shows the same screen every time.
TEST(HelpScreen, WaysOutTable) {
  struct Case {
    std::string typed;
    HelpResult result;
    bool farewellshown;
    std::string unread;
  };
  // The first character that is not blank decides, and the rest of its line is dropped. In "1
  // yy\n2\n" the 1 is the first answer and the 2 the second; were "yy" read as the second, the
  // result would be HelpQuit.
  const std::vector<Case> cases = {
      {"y\n5 5\n", HelpContinue, false, "5 5\n"},
      {"Y", HelpContinue, false, ""},
      {"  \n\t yes, go on\n1 2", HelpContinue, false, "1 2"},
      {"n\nY\n", HelpQuit, true, ""},
      {"no thanks\n  y", HelpQuit, true, ""},
      {"N\nn\n3 3", HelpBack, true, "3 3"},
      {"N\nN\n", HelpBack, true, ""},
      {"x\nz\n", HelpBack, true, ""},
      {"1 yy\n2\n", HelpBack, true, ""},
  };
  for (const Case &c : cases) {
    HelpResult result = HelpBack;
    std::string unread;
    // The lambda sets `result` by reference, because capture itself returns the text shown.
    std::string shown =
        capture([&] { result = helpscreen(); }, c.typed, &unread);
    EXPECT_EQ(c.result, result) << c.typed;
    // The whole output is compared, so one extra or missing byte fails the case.
    EXPECT_EQ(c.farewellshown ? screen + farewell : screen, shown) << c.typed;
    EXPECT_EQ(c.unread, unread) << c.typed;
  }
}

TEST(HelpScreen, EndOfInputAtEitherQuestionEndsWithStatus1) {
  // The first two inputs hold no answer and end at the first question; "n\n" answers it and ends
  // at the second. EXPECT_EXIT runs each in a child process, so the exit does not end the test
  // program.
  for (const std::string typed : {"", " \n\n", "n\n"})
    EXPECT_EXIT(capture([] { helpscreen(); }, typed),
                ::testing::ExitedWithCode(1),
                "client: standard input has ended")
        << typed;
}
