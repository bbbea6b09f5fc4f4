// Resizes the console that it shares with a game to 24 lines of 80 columns
// once the game waits for a key there, as a player who makes the window
// smaller does: the console tells the game by a resize record among its
// input, which the game reads only at its key wait, in the mode of the
// console's input that the key wait sets. Started in the background of the
// game's console by the tests under Wine, whose console does not follow a
// resize of the terminal it runs on. Writes "resized" into the file named
// by its argument when it resized the console, "no key wait" when none
// came within 60 s.
#include <cstdio>
#include <windows.h>

namespace {

// The console's input is in the key wait's mode. The probe shares the
// console with the game, and there is no event for a change of mode, so
// the mode is looked at every 10 ms.
bool keywaitcame(HANDLE input) {
  for (int look = 0; look < 6000; look++) {
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) && (mode & ENABLE_WINDOW_INPUT))
      return true;
    Sleep(10);
  }
  return false;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2)
    return 1;
  bool came = keywaitcame(GetStdHandle(STD_INPUT_HANDLE));
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  // The window first: it must stay inside the buffer.
  SMALL_RECT window = {0, 0, 79, 23};
  COORD size = {80, 24};
  bool resized = came && SetConsoleWindowInfo(output, TRUE, &window) &&
                 SetConsoleScreenBufferSize(output, size);
  std::FILE *out = std::fopen(argv[1], "w");
  if (!out)
    return 1;
  std::fputs(!came ? "no key wait" : resized ? "resized" : "refused", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
