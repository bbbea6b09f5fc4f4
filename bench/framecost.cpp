// The cost of one frame of each game, timed with Google Benchmark: the
// screen cleared, both boards drawn and the prompt written through the
// terminal layer, then flushed in one write, as a frame reaches the
// terminal. Standard output goes to /dev/null meanwhile; the results are
// written where standard output was.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <unistd.h>

#include "client.h"
#include "solo.h"
#include "terminal.h"

namespace {

// Mid-game boards: some misses and some hits of both sides.
void solomazes(Maze playerMaze, Maze hitMaze) {
  mazegeneraterplayer(playerMaze);
  const int shots[][3] = {{2, 2, PlayerHit},   {3, 2, PlayerHit},
                          {0, 0, Bombed},      {1, 1, ComputerHit},
                          {1, 2, ComputerHit}, {0, 1, Bombed},
                          {5, 5, Bombed},      {7, 7, Bombed}};
  for (const int *shot : shots)
    hitMaze[shot[0]][shot[1]] = shot[2];
}

void BM_soloframe(benchmark::State &state) {
  Maze playerMaze = {};
  Maze hitMaze = {};
  solomazes(playerMaze, hitMaze);
  for (auto _ : state) {
    clearscreen();
    display(playerMaze, hitMaze);
    std::cout << " \n\n     Please, Enter your choice of co-ordinates for "
                 "bombing  :  ";
    std::cout.flush();
  }
}
BENCHMARK(BM_soloframe);

// Three players' ships; some misses and two destroyed ships.
void clientmazes(Maze shipMaze, Maze hitMaze) {
  for (int player = 1; player <= 3; player++)
    for (int column = 0; column < 3; column++)
      shipMaze[player - 1][column] = player;
  const int bombs[][3] = {
      {1, 0, 2}, {2, 1, 3}, {5, 5, Miss}, {6, 6, Miss}, {9, 9, Miss}};
  for (const int *bomb : bombs)
    hitMaze[bomb[0]][bomb[1]] = bomb[2];
}

void BM_clientframe(benchmark::State &state) {
  Maze shipMaze = {};
  Maze hitMaze = {};
  clientmazes(shipMaze, hitMaze);
  for (auto _ : state) {
    clearscreen();
    std::cout << "\n\n\n\n\n";
    displaym(shipMaze, hitMaze, 1);
    setColor(ColourBrightWhite);
    std::cout << " \n\n\n\n\n\n\n     Please, Enter your choice of "
                 "co-ordinates for bombing  :  ";
    std::cout.flush();
  }
}
BENCHMARK(BM_clientframe);

} // namespace

// Lets the terminal layer find a terminal on standard output at start-up,
// where it settles the output's form once: the frames are then made as a
// player's terminal gets them, colours, clearing and UTF-8 glyphs included,
// whatever the benchmark's own output is.
bool startonaterminal() {
  unsetenv("NO_COLOR");
  setenv("TERM", "xterm", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    return false;
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (terminal < 0 || dup2(terminal, STDOUT_FILENO) < 0)
    return false;
  consoleinit();
  close(terminal);
  close(master);
  return true;
}

int main(int argc, char **argv) {
  // The report goes where standard output goes now; the frames to
  // /dev/null.
  std::ofstream report("/dev/stdout");
  if (!report || !startonaterminal()) {
    std::perror("framecost: a pseudo-terminal");
    return 1;
  }
  int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
    std::perror("framecost: /dev/null");
    return 1;
  }
  close(null);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_None);
  reporter.SetOutputStream(&report);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
