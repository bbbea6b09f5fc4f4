// What the shared part of the terminal layer asks of the platform's part
// (terminal_posix.cpp or terminal_windows.cpp), and what it gives back.
#pragma once

#include <cstddef>

// Writes `size` bytes of the screen buffer to the terminal. Failures are
// ignored, as for any console output: a closed terminal shows up as the
// end of input at the next read.
void writescreen(const char *data, std::size_t size);

// Whatever the platform must do once at start-up for the terminal to be
// left as it was found, and for the glyphs to suit its character set.
void prepareterminal();

// Gives the terminal back as it was found: its mode, its attributes, and
// the cursor at the start of a line. Called once at exit with `last`, the
// output that the screen buffer still holds (`size` bytes, already noted by
// what the output tells of the screen), which is written first, in the same
// write where the platform can: the last frame then reaches the terminal
// in one piece, as every other frame does.
void leaveterminal(const char *last, std::size_t size);

// Whether standard output, or standard input, is a terminal (on Windows,
// the console).
bool outputisterminal();
bool inputisterminal();

// The size of the terminal that shows standard output, in lines and
// columns; false when the output is not a terminal or it cannot be told.
bool terminalsize(int &lines, int &columns);

// Waits for one key press, for `timeoutms` milliseconds at most (-1: no
// limit), as waitkeyfor promises; the platform's own part of it.
int readkeyfor(int timeoutms);

// Writes into the screen buffer what calls the player back to the
// terminal: the bell, when the output is a terminal, and `title` as the
// terminal's title where it takes one.
void putattention(const char *title);

// Gives the terminal back the title that it had before putattention set
// one, if it set one since the last time.
void putformertitle();

// One character of standard input taken as a key press, or -1 at the end
// of input; the stream is left ready for the reads that may still come.
// For a key wait whose standard input is not the keyboard (terminal.cpp).
int keyfromstdin();

// ---- What the output tells of the screen (terminal.cpp) ----

// How much of the terminal's control the output may use, settled once at
// start-up from the environment and the kind of output.
enum OutputStyle {
  StyleFull,     // colours, clearing, everything
  StyleNoColour, // NO_COLOR is set and not empty: no colour sequences
  StylePlain     // TERM=dumb, or output that is not a terminal: no escape
                 // sequences at all, and a form feed marks a new screen
};
OutputStyle outputstyle();

// Records that the cursor is now at the start of a line, for what the
// platform writes outside the screen buffer (a complaint, a cleared
// console).
void notelinestart();

// ---- The frame on the screen, kept to be drawn again (terminal.cpp) ----

// Draws the key wait's screen again (drawwaitscreen), when there is one:
// the platform's key wait calls it when the terminal has been resized.
void redrawwaitscreen();

// Records that a new frame starts with the next byte put in the screen
// buffer, and chooses its form: called by clearscreen just before it
// writes the clearing.
// `before` (`size` bytes, 16 at most) is what the frame needs in front of
// it to look as it did when drawn again: the colour in force at the
// clearing.
void noteframestart(const char *before, std::size_t size);

// Records `size` bytes that the terminal has echoed after the frame (a
// line the player typed, read whole), so that the frame drawn again shows
// the entries where they stood.
void noteechoed(const char *data, std::size_t size);

// The frame on the screen as written so far, from its clearing up to the
// last byte written (the prompt it waits at), in `data` and `size`; false
// when there is none or it did not fit whole in the copy kept. Safe in a
// signal handler: the copy it gives is never changed while it is the one
// given, only added to past its end.
bool keptframe(const char *&data, std::size_t &size);
