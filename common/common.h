// What every program of the game shares, whichever layer it links: its
// name, the one way it complains on standard error, and the one reader of
// a decimal number, for the player's entries and the game files alike.
#pragma once

#include <cstddef>
#include <cstdint>

// A board: [row][column], rows top to bottom, columns left to right.
typedef std::int32_t Maze[10][10];

// True for a cell of the board: row and column from 0 to 9.
bool onboard(int row, int column);

// True for the characters that formatted input skips before an entry:
// blanks, tabs and line breaks.
bool isblankorbreak(int ch);

// Names the program in every complaint, as it was started: the base name
// of `started` (argv[0]), without a ".exe", or `own` when that is empty.
// The same program is "solo" in a build and "seabattle-solo" once the
// package has installed it. Called once, first thing in main; until then
// the name is "game".
void setprogramname(const char *started, const char *own);
const char *programname();

// The program's own short name (`own` above), whatever it was started as:
// its manual page is "seabattle-" and this name.
const char *ownprogramname();

// The command the program was started by (argv[0]) as it was typed, or ""
// when there was none or it was too long to keep.
const char *startedcommand();

// Writes into `out` the name that the game's program `own` (its short
// name: "client", "newgame") goes by beside this one: this program's name
// with its own short name at the end replaced, so "seabattle-client"
// beside an installed "seabattle-newgame" and "client" beside a built
// "newgame"; `own` itself when this program's name does not end in its
// own.
void siblingname(const char *own, char *out, std::size_t size);

// Writes one line on standard error: the program's name, ": " and the
// message formatted as printf does, then a line break. Whatever the screen
// buffer holds is written out first, so that the line comes after the
// frame. With `ownline` the message starts on a line of its own, below a
// prompt that has no line break after it.
[[gnu::format(printf, 2, 3)]] void complain(bool ownline, const char *format,
                                            ...);

// Names a function that complain calls after each line it writes, so that
// the screen layer learns that a line of the terminal has ended there.
void setaftercomplaint(void (*after)());

enum DecimalResult {
  DecimalNumber, // a number was read into `value`
  DecimalNone,   // no digit after the blanks and the sign
  DecimalEnd     // nothing but blanks before the end
};

// Reads a decimal number as formatted input and "%d" read one: blanks,
// tabs and line breaks skipped, an optional sign, then digits; whatever
// follows the digits is left. A number too large for an int is taken whole
// and comes back as the largest (or smallest) int. `peek()` returns the
// next character without taking it, or -1 at the end; `take()` takes it.
// On DecimalNone the sign, if any, has been taken.
template <typename Peek, typename Take>
DecimalResult readdecimal(Peek peek, Take take, int &value) {
  int ch = peek();
  while (isblankorbreak(ch)) {
    take();
    ch = peek();
  }
  if (ch < 0)
    return DecimalEnd;
  bool negative = ch == '-';
  if (ch == '+' || ch == '-') {
    take();
    ch = peek();
  }
  if (ch < '0' || ch > '9')
    return DecimalNone;
  // Past the range of int the magnitude stops growing: the result is
  // clamped anyway, and so any run of digits is taken without overflow.
  const long long Limit = 2147483648LL;
  long long magnitude = 0;
  while (ch >= '0' && ch <= '9') {
    take();
    if (magnitude <= Limit)
      magnitude = magnitude * 10 + (ch - '0');
    ch = peek();
  }
  if (negative)
    value = magnitude >= Limit ? -2147483647 - 1 : static_cast<int>(-magnitude);
  else
    value = magnitude >= Limit ? 2147483647 : static_cast<int>(magnitude);
  return DecimalNumber;
}
