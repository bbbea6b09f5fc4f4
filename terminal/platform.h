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

// Whether the last byte that reached the screen left the cursor at the
// start of a line. Safe to call from a signal handler.
bool cursoratlinestart();

// Records that the cursor is now at the start of a line, for what the
// platform writes outside the screen buffer (a complaint, a cleared
// console).
void notelinestart();
