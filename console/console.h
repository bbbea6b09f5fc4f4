// The console layer: the only place that knows whether it runs on the
// Windows console or on a POSIX terminal. Both games talk to the screen and
// the keyboard through these few functions and nothing else.
#pragma once

// Console text attributes, 0 to 15: 1 blue, 2 green, 4 red, 8 intensity.
enum ConsoleColour {
  ColourGrey = 7,
  ColourBrightBlue = 9,
  ColourBrightGreen = 10,
  ColourBrightCyan = 11,
  ColourBrightRed = 12,
  ColourYellow = 14,
  ColourBrightWhite = 15
};

// The glyph bytes of the console's code page that the boards use.
enum ConsoleGlyph { GlyphShip = 23, GlyphSun = 15, GlyphDiamond = 4 };

// Prepares standard output (one buffer, written once per frame) and the
// terminal (its mode restored at exit and on fatal signals). Call first.
void consoleinit();

// Makes `colour` the attribute of all text written after it.
void setColor(int colour);

// Clears the screen and puts the cursor at the top left corner.
void clearscreen();

// Writes one of the three glyphs in the form the console shows.
void putglyph(ConsoleGlyph glyph);

// Waits for one key press, read without echo. Returns the byte read, or -1
// when standard input has ended.
int waitkey();

// Writes everything buffered for standard output to the console.
void flushscreen();
