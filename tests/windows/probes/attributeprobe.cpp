// Writes the console's text attribute as it stands into the file named by
// its argument, as a decimal number: what the program that ran before it in
// the same console left behind. Run under Wine by the tests, before and
// after a game; a file, because the console's screen is redrawn by its
// changes only.
#include <cstdio>
#include <windows.h>

int main(int argc, char **argv) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (argc != 2 ||
      !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return 1;
  std::FILE *out = std::fopen(argv[1], "w");
  if (!out)
    return 1;
  std::fprintf(out, "%d", static_cast<int>(info.wAttributes));
  return std::fclose(out) == 0 ? 0 : 1;
}
