// The terminal layer on a POSIX terminal.
//
// Every sequence this file writes, all of them inside the screen buffer so
// that text and colour reach the terminal in the order they were made:
//   ESC [ 0 ; F ; 40 m   select graphic rendition: reset all attributes,
//                        then foreground F (30-37, or 90-97 for the bright
//                        ones) on a black background (40)
//   ESC [ H              cursor to the top left corner (row 1, column 1)
//   ESC [ 2 J            erase the whole screen
//   ESC [ 3 J            erase the scrollback lines as well, as the
//                        console's "cls" does
// The glyphs are the UTF-8 encodings of the characters that the console's
// code page shows for the same bytes. The key wait changes the terminal's
// mode (no line editing, no echo) for the duration of one read only, and
// puts it back at exit and on every signal that ends or stops the program.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <termios.h>
#include <unistd.h>

#include "platform.h"
#include "terminal.h"

namespace {

const char *const SgrStart = "\033[0;";        // reset, then a foreground
const char *const SgrOnBlack = ";40m";         // black background, end
const char *const CursorHome = "\033[H";       // top left corner
const char *const EraseScreen = "\033[2J";     // the whole screen
const char *const EraseScrollback = "\033[3J"; // the lines scrolled off

const int ForegroundDark = 30;   // SGR foreground: black to grey
const int ForegroundBright = 90; // SGR foreground: dark grey to white

const char *const ShipCharacter = "\u21A8";    // up down arrow with base
const char *const SunCharacter = "\u263C";     // white sun with rays
const char *const DiamondCharacter = "\u2666"; // black diamond suit

// The terminal's mode before the key wait changed it, kept so that the mode
// can be put back from a signal handler.
struct termios savedmode;
volatile std::sig_atomic_t modechanged = 0;

void restoremode() {
  if (modechanged) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedmode);
    modechanged = 0;
  }
}

// The saved mode without line editing and echo: one byte per read.
void setrawmode() {
  struct termios raw = savedmode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  modechanged = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// A signal that ends or stops the program first gives the terminal its mode
// back, then takes its default course.
void onsignal(int sig) {
  int wasraw = modechanged;
  restoremode();
  signal(sig, SIG_DFL);
  raise(sig);
  if (sig == SIGTSTP) {
    // Continued after a stop: back to the key wait's mode and handler.
    signal(SIGTSTP, onsignal);
    if (wasraw)
      setrawmode();
  }
}

} // namespace

void writescreen(const char *data, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(STDOUT_FILENO, data, size);
    if (done <= 0)
      break;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

void prepareterminal() {
  std::atexit(restoremode);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
    signal(sig, onsignal);
}

// The attribute's bits map to an SGR foreground on a black background:
// intensity picks the bright range, and red, green and blue swap places
// because the terminal counts them the other way round.
void setColor(int colour) {
  int foreground =
      (colour & 8 ? ForegroundBright : ForegroundDark) +
      ((colour & 4 ? 1 : 0) | (colour & 2 ? 2 : 0) | (colour & 1 ? 4 : 0));
  std::cout << SgrStart << foreground << SgrOnBlack;
}

void clearscreen() {
  std::cout << CursorHome << EraseScreen << EraseScrollback;
}

void putglyph(ConsoleGlyph glyph) {
  switch (glyph) {
  case GlyphShip:
    std::cout << ShipCharacter;
    break;
  case GlyphSun:
    std::cout << SunCharacter;
    break;
  case GlyphDiamond:
    std::cout << DiamondCharacter;
    break;
  }
}

// One key press without echo. On a terminal the key is read from the
// terminal itself, as the console's own key read does: what is left of an
// earlier entry's line in the input buffer is not a key press, and stays for
// the next prompt. The mode is changed only for the duration of the read.
// Without a terminal, the next character of standard input is the key.
int waitkey() {
  std::cout.flush();
  bool terminal =
      isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedmode) == 0;
  if (!terminal)
    return keyfromstdin();
  setrawmode();
  unsigned char key = 0;
  ssize_t got;
  do
    got = read(STDIN_FILENO, &key, 1);
  while (got < 0 && errno == EINTR);
  restoremode();
  // A hung-up terminal reads as the end of input.
  return got == 1 ? key : -1;
}
