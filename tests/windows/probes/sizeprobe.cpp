// Writes the console's size as the terminal layer tells it, "LINES
// COLUMNS", into the file named by its argument; "none" when the layer
// cannot tell it. Run under Wine by the tests on a console of a known size.
#include <cstdio>

#include "platform.h"

int main(int argc, char **argv) {
  if (argc != 2)
    return 1;
  std::FILE *out = std::fopen(argv[1], "w");
  if (!out)
    return 1;
  int lines = 0;
  int columns = 0;
  if (terminalsize(lines, columns))
    std::fprintf(out, "%d %d", lines, columns);
  else
    std::fputs("none", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
