// The terminal layer on the Windows console: colours by a console call,
// clearing by the command processor's "cls", the glyphs as the console's
// own code-page bytes, and the key wait by _getch.
#include <conio.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <windows.h>

#include "platform.h"
#include "terminal.h"

void writescreen(const char *data, std::size_t size) {
  std::fwrite(data, 1, size, stdout);
  std::fflush(stdout);
}

// The console keeps no mode of ours to give back.
void prepareterminal() {}

void setColor(int colour) {
  std::cout.flush();
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE),
                          static_cast<WORD>(colour));
}

void clearscreen() {
  std::cout.flush();
  int ignored = std::system("cls");
  (void)ignored;
}

void putglyph(ConsoleGlyph glyph) { std::cout << static_cast<char>(glyph); }

// _getch reads the keyboard of the console and returns at once when there
// is none, so it is used only when standard input is the console itself.
// Redirected input (a pipe, a file, NUL, which counts as a character device
// too) gives one character per key press instead, and its end is reported.
int waitkey() {
  std::cout.flush();
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    return keyfromstdin();
  int ch = _getch();
  // A function or arrow key comes as two codes; both are one press.
  if (ch == 0 || ch == 0xE0)
    _getch();
  return ch;
}
