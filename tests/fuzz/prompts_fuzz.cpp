// Feeds arbitrary bytes to the client's prompts, as if typed by a player,
// over maps that are arbitrary too: the iD prompt, ship placement, the
// bombing prompt with the help screen, and the help screen alone.
// Input: the first byte picks the prompt; the next 200 bytes, when there,
// give the digits of "mat.txt" and "hit.txt"; the rest is what was typed.
// A fixed tail that every prompt accepts follows what was typed, so that a
// prompt never meets the end of input.
// What must hold:
// - sign-in returns the player of the first word whose first three
//   characters are one of the iDs, and takes exactly that word;
// - placement adds this player's number to exactly three cells that held
//   neither a ship nor a bomb, and changes nothing else in any file; a
//   game that is over (a player out in "hit.txt") ends before it, as the
//   client's start ends it, and a player with three ships on the map or
//   more places none;
// - the bombing prompt only ever turns a 0 of "hit.txt" into a miss (9):
//   the one player's own ships are never bombed, "mat.txt" never changes,
//   the turn stays with the one player;
// - the help screen's answers are the first characters that are not
//   blanks, the rest of each line goes, and only "y" or "Y" says yes;
// - no game lock is left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "client.h"
#include "fuzzsupport.h"

namespace {

// The digits of a map from up to 100 bytes; the last three cells stay
// empty so that three ships always fit.
std::string mapfrom(const std::uint8_t *bytes, std::size_t size) {
  std::string map(100, '0');
  for (std::size_t i = 0; i < size && i < 97; i++)
    map[i] = static_cast<char>('0' + bytes[i] % 10);
  return map;
}

// The next character that is not a blank from `at`; `at` moves past it.
int nextanswer(const std::string &typed, std::size_t &at) {
  while (at < typed.size() &&
         isblankorbreak(static_cast<unsigned char>(typed[at])))
    at++;
  check(at < typed.size());
  return static_cast<unsigned char>(typed[at++]);
}

bool yes(int answer) { return answer == 'y' || answer == 'Y'; }

void signinprompt(const std::string &typed, std::istringstream &in) {
  const std::string ids = "abcxyzpqr";
  putfile(PlayerListFile, ids);
  putfile(PlayerCountFile, "3");
  int playerNumber = signin(3);
  // The words, in order, up to the first that signs in.
  std::size_t at = 0;
  int expected = 0;
  while (expected == 0) {
    while (at < typed.size() &&
           isblankorbreak(static_cast<unsigned char>(typed[at])))
      at++;
    check(at < typed.size());
    std::size_t end = at;
    while (end < typed.size() &&
           !isblankorbreak(static_cast<unsigned char>(typed[end])))
      end++;
    if (end - at >= 3)
      for (int k = 0; k < 3 && expected == 0; k++)
        if (typed.compare(at, 3, ids, static_cast<std::size_t>(3 * k), 3) == 0)
          expected = k + 1;
    at = end;
  }
  check(playerNumber == expected);
  std::streamoff taken = in.tellg();
  check(taken < 0 ? at == typed.size() : static_cast<std::size_t>(taken) == at);
}

void placementprompt(const std::string &ships, const std::string &hits) {
  putfile(PlayerListFile, "abcxyzpqr");
  putfile(PlayerCountFile, "3");
  Maze shipMaze;
  Maze hitMaze;
  // The bomb map as the start's checks read it; a game that is over (a
  // player out in it) ends there, before placement, and takes no ships.
  check(loadmaze(HitFile, hitMaze).problem == FileFine);
  bool over = checkendm(hitMaze, 3) != 0;
  int turn = over ? PlacedTooLate : placement(2, 3, shipMaze, hitMaze);
  check(turn != PlacedTooLate || over);
  // A player with three ships on the map or more places none.
  bool fleet = !over && std::count(ships.begin(), ships.end(), '2') >= 3;
  check((turn == FleetFound) == fleet);
  if (over)
    mazefromtext(ships.c_str(), shipMaze);
  std::string after = getfile(ShipFile);
  check(after.size() == 100);
  int placed = 0;
  for (std::size_t i = 0; i < 100; i++) {
    if (after[i] == ships[i])
      continue;
    check(ships[i] == '0' && hits[i] == '0' && after[i] == '2');
    placed++;
  }
  check(placed == (over || fleet ? 0 : 3));
  check(getfile(HitFile) == hits);
  for (int n = 0; n < 100; n++)
    check(shipMaze[n / 10][n % 10] == after[static_cast<std::size_t>(n)] - 48);
}

void bombingprompt(const std::string &ships, const std::string &hits) {
  putfile(PlayerListFile, "abc");
  putfile(PlayerCountFile, "1");
  Maze shipMaze;
  Maze hitMaze;
  check(turncycle(1, 1, shipMaze, hitMaze) == 0);
  check(getfile(ShipFile) == ships);
  std::string after = getfile(HitFile);
  check(after.size() == 100);
  for (std::size_t i = 0; i < 100; i++)
    if (after[i] != hits[i])
      check(hits[i] == '0' && after[i] == '9' && ships[i] != '1');
  check(getfile(TurnFile) == "1");
}

void helpprompt(const std::string &typed) {
  HelpResult result = helpscreen();
  std::size_t at = 0;
  HelpResult expected = HelpBack;
  if (yes(nextanswer(typed, at))) {
    expected = HelpContinue;
  } else {
    while (at < typed.size() && typed[at - 1] != '\n')
      at++;
    if (yes(nextanswer(typed, at)))
      expected = HelpQuit;
  }
  check(result == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  enterscratchfolder();
  silenceoutput();
  int prompt = data[0] % 4;
  std::size_t mapbytes = size - 1 >= 200 ? 200 : 0;
  std::string ships = mapfrom(data + 1, mapbytes / 2);
  std::string hits = mapfrom(data + 1 + mapbytes / 2, mapbytes / 2);
  std::string typed(reinterpret_cast<const char *>(data + 1 + mapbytes),
                    size - 1 - mapbytes);

  // Each tail ends whatever read the typed text left unfinished, then
  // gives the prompt an entry it takes.
  if (prompt == 0) {
    typed += "\nabc\n";
  } else if (prompt == 1) {
    typed += "\nz\n";
    for (int n = 0; n < 100; n++)
      if (ships[static_cast<std::size_t>(n)] == '0' &&
          hits[static_cast<std::size_t>(n)] == '0')
        typed += std::to_string(n / 10) + " " + std::to_string(n % 10) + "\n";
  } else if (prompt == 2) {
    typed += "\nz\nz\n10 10\nn\ny\n";
  } else {
    typed += "\nn\nn\n";
  }
  putfile(ShipFile, ships);
  putfile(HitFile, hits);
  putfile(TurnFile, "1");
  std::remove(LockFile);
  // A game set up by hand: no record of the bombs (a bomb of an earlier
  // run made one), so chance.txt holds the turn.
  std::remove(MovesFile);

  std::istringstream in(typed);
  std::streambuf *old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  if (prompt == 0)
    signinprompt(typed, in);
  else if (prompt == 1)
    placementprompt(ships, hits);
  else if (prompt == 2)
    bombingprompt(ships, hits);
  else
    helpprompt(typed);
  std::cin.rdbuf(old);
  std::cin.clear();
  check(getfile(LockFile) == "<missing>");
  return 0;
}
