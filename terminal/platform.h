// What the shared part of the terminal layer asks of the platform's part
// (terminal_posix.cpp or terminal_windows.cpp), and what it gives back.
#pragma once

#include <cstddef>

// Writes `size` bytes of the screen buffer to the terminal. Failures are
// ignored, as for any console output: a closed terminal shows up as the
// end of input at the next read.
void writescreen(const char *data, std::size_t size);

// Whatever the platform must do once at start-up for the terminal to be
// left as it was found.
void prepareterminal();

// One character of standard input taken as a key press, or -1 at the end
// of input; the stream is left ready for the reads that may still come.
// For a key wait whose standard input is not the keyboard (terminal.cpp).
int keyfromstdin();
