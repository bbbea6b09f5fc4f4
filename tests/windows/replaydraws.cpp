// Loaded into the POSIX solo (LD_PRELOAD) to replay the computer's random
// draws of a game that the Windows build played under Wine.
//
// The two builds draw from different generators (the C libraries differ)
// and read different clocks, so the same game gives different random tries.
// With this library the POSIX build draws exactly what the Windows build
// drew, and everything else, which tries it accepts, what it hits, every
// frame and every text, it works out by itself; the tests then compare the
// two outputs byte for byte.
//
// REPLAY_DRAWS names a file of whitespace-separated numbers, the values for
// rand() to return in order. srand() is a no-op. When the numbers run out
// the program is stopped with a message: the game has gone another way.
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<int> draws;
std::size_t next = 0;
bool loaded = false;

void load() {
  loaded = true;
  const char *name = std::getenv("REPLAY_DRAWS");
  std::FILE *file = name ? std::fopen(name, "r") : nullptr;
  if (!file) {
    std::fprintf(stderr, "replaydraws: cannot read REPLAY_DRAWS\n");
    std::abort();
  }
  int value = 0;
  while (std::fscanf(file, "%d", &value) == 1)
    draws.push_back(value);
  std::fclose(file);
}

} // namespace

extern "C" {

int rand(void) {
  if (!loaded)
    load();
  if (next >= draws.size()) {
    std::fprintf(stderr, "replaydraws: draw %zu asked for, only %zu given\n",
                 next + 1, draws.size());
    std::abort();
  }
  return draws[next++];
}

void srand(unsigned int) {}
}
