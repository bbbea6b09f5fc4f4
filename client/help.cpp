// The help screen: the rules, the colour legend, and the way out.
#include <iostream>

#include "client.h"
#include "terminal.h"

namespace {

// Only these two letters mean yes; any other character counts as no, so a mistyped reply is taken
// as a refusal.
bool yes(int answer) { return answer == 'Y' || answer == 'y'; }

// The first character typed that is not a blank; the rest of its line goes.
int answer() {
  int ch = readanswer();
  // A negative value stands for the end of input, not a character, so it is dealt with before the
  // value is compared with letters.
  if (ch < 0)
    endofinput();
  return ch;
}

void rules() {
  setColor(ColourBrightRed);
  std::cout
      << "\n\n\n    The main things to remember are   : "
      << "\n\n    1.  There are 4 ships for each player each of size = 3 "
      << "\n"
      << "\n\t  ___|____|____"
      << "\n\t  _P_|__P_|__P_"
      << "\n\t  ___|____|____"
      << "\n\t     |    |"
      << "\n\n    2.  The ships are placed on a 10X10 matrix "
      << "\n\n    3.  The ships are placed horizontally or vertically "
      << "\n"
      << "\n\t  ___|____|____          ___|_P__|____  "
      << "\n\t  _P_|__P_|__P_          ___|_P__|____  "
      << "\n\t  ___|____|____          ___|_P__|____  "
      << "\n\t     |    |                 |    |    "
      << "\n\n    4.  The bombs have to be placed using co-ordinates like "
         "0 0 "
      << "\n\n    5.  Once a player hits the opponents ship or misses it "
         "a color coded "
      << "\n        symbol is used to denote it"
      << "\n\n    6.  After the player's turn the computer will hit a "
         "block and it "
      << "\n        shown in Hit maze "
      << "\n\n    7.  While gameplay you can view these instructions "
         "again by pressing 10 10\n        and quit if required "
      << "\n\n    8.  The Ships dont move  "
      << "\n\n    9.  Make the terminal screen fullscreen for better "
         "viewing experience.   ";
}

// Each sample letter is printed in its own colour, and white is set again before the next label.
// The last sample has no such reset, so yellow is still set on return.
void legend() {
  setColor(ColourBrightWhite);
  std::cout << "\n\n\n    The color codes are as follows  : "
            << "\n\n    For Player Maze :\n"
            << "\n    1.  The ships of player :   ";
  setColor(ColourYellow);
  std::cout << "P";
  setColor(ColourBrightWhite);
  std::cout << "\n\n    For Hit Maze :\n"
            << "\n    2.  The places where bomb was placed but nothing was "
               "there :   ";
  setColor(ColourBrightBlue);
  std::cout << "o";
  setColor(ColourBrightWhite);
  std::cout << "\n    3.  The destroyed ships of computer :   ";
  setColor(ColourBrightRed);
  std::cout << "c";
  setColor(ColourBrightWhite);
  std::cout << "\n    4.  The destroyed ships of player :   ";
  setColor(ColourYellow);
  std::cout << "p";
}

} // namespace

// Asks up to two questions. Y to the first returns at once; otherwise the second decides, so N
// then y gives HelpQuit and N then N gives HelpBack. The turn cycle ends the game for this copy
// only on HelpQuit; on the other two it loads the maps again and redraws the boards, which this
// screen has cleared.
HelpResult helpscreen() {
  clearscreen();
  rules();
  legend();
  // Without this the question would appear in the yellow that legend() leaves set.
  setColor(ColourBrightWhite);
  std::cout << "\n\n\n        Do you want to continue and play  (Y/N) :  ";
  if (yes(answer()))
    return HelpContinue;
  setColor(ColourYellow);
  std::cout << "\n\n\t It was a pleasure having You play our game, Hoping to "
               "see you soon !!\n\t (enter y to exit)";
  // Here yes means leave, the reverse of the first question.
  if (yes(answer()))
    return HelpQuit;
  return HelpBack;
}
