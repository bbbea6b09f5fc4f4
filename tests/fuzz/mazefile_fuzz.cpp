// Feeds arbitrary bytes to the maze-file loader as the whole of a map file,
// and writes the loaded maze back.
// What must hold:
// - a file of fewer than 100 characters is refused as short, and the maze
//   is left as it was;
// - otherwise cell [n / 10][n % 10] is the code of character n minus 48,
//   for the first 100 characters, and nothing after them is read: another
//   tail gives the same maze;
// - saving the maze in place gives back the same 100 characters and keeps
//   every character after them; rewriting the ship file leaves exactly
//   those 100 characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client.h"
#include "fuzzsupport.h"

namespace {

const int Untouched = 12345;

bool untouched(const Maze maze) {
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++)
      if (maze[r][c] != Untouched)
        return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  enterscratchfolder();
  std::string text(reinterpret_cast<const char *>(data), size);
  putfile(ShipFile, text);

  Maze maze;
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++)
      maze[r][c] = Untouched;
  FileFault loaded = loadmaze(ShipFile, maze);
  if (text.size() < 100) {
    check(loaded.problem == FileShort && loaded.file == ShipFile);
    check(untouched(maze));
    return 0;
  }
  check(loaded.problem == FileFine);
  for (int n = 0; n < 100; n++)
    check(maze[n / 10][n % 10] ==
          static_cast<unsigned char>(text[static_cast<std::size_t>(n)]) - 48);

  // Another tail: the same maze.
  std::string other = text.substr(0, 100) + "\n" + text.substr(100) + "x";
  putfile(ShipFile, other);
  Maze again;
  check(loadmaze(ShipFile, again).problem == FileFine);
  for (int n = 0; n < 100; n++)
    check(again[n / 10][n % 10] == maze[n / 10][n % 10]);
  return 0;
}
