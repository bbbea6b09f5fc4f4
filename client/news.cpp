// What a waiting player is told of the bombs that the others dropped: at
// every look, each bomb of the record (game.moves) made since this copy's
// last look, one line on standard error; standard output, the game's
// screens, stays as it is.
#include <cstdio>

#include "client.h"
#include "common.h"
#include "terminal.h"

namespace {

// The first line of the record not told yet (-1: none known).
int told = -1;

// The cells of this copy's own bombs: a cell is bombed once, so its line
// is known by it.
bool owncells[MapSize] = {};

// The iDs of the players, read from the list when first needed.
char ids[MaxPlayers + 1][IdSize + 1] = {};
bool idsread[MaxPlayers + 1] = {};

// The text of `value`, a bomb's result, as the player who reads it is
// concerned: a miss, a ship of this player, or another player's ship.
const char *result(int value, int player, char *text, int size) {
  if (value == Miss)
    return "nothing there";
  if (value == player)
    return "destroyed your ship";
  char name[32];
  std::snprintf(text, static_cast<std::size_t>(size), "destroyed a ship of %s",
                playername(value, name, sizeof name));
  return text;
}

} // namespace

const char *playername(int player, char *text, int size) {
  bool named = player >= 1 && player <= MaxPlayers;
  if (named && !idsread[player]) {
    char id[IdSize];
    named = readplayerid(player, id).problem == FileFine;
    // The list is outside input: a byte that the terminal would act on is
    // not passed to it.
    for (int i = 0; named && i < IdSize; i++)
      ids[player][i] = static_cast<unsigned char>(id[i]) < 0x20 || id[i] == 0x7f
                           ? '?'
                           : id[i];
    idsread[player] = named;
  }
  if (named)
    std::snprintf(text, static_cast<std::size_t>(size), "player %d (%s)",
                  player, ids[player]);
  else
    std::snprintf(text, static_cast<std::size_t>(size), "player %d", player);
  return text;
}

void newsfrom(int line) { told = line; }

// Read without the lock: what it gives is only told, never written on, and
// a bomb's line is written whole before the turn passes.
int afterlastbomb(int player) {
  char records[RecordsSize];
  FileProblem why = FileFine;
  long got = readgamefile(MovesFile, records, sizeof records, &why);
  (void)why;
  int turn = 0;
  int count = got > 0 ? recordcount(records, got, turn) : 0;
  for (int k = count; k > 0; k--)
    if (records[(k - 1) * RecordSize] == numbertotext(player))
      return k;
  return 0;
}

// The first line of a look's news goes below the waiting text, the others
// each below the last. A record shorter than the lines told was started
// anew (its file removed to set the turn by hand): it is told from its
// start again.
void tellnews(const char *records, long size, int player) {
  int turn = 0;
  int count = recordcount(records, size, turn);
  if (told < 0)
    told = count;
  else if (told > count)
    told = 0;
  for (bool first = true; told < count; told++) {
    const char *line = records + told * RecordSize;
    int row = line[2] - '0';
    int column = line[3] - '0';
    if (owncells[row * 10 + column])
      continue;
    char bomber[32];
    char text[64];
    complain(first && !cursoratlinestart(), "%s bombed %d %d: %s",
             playername(line[0] - '0', bomber, sizeof bomber), row, column,
             result(line[5] - '0', player, text, sizeof text));
    first = false;
  }
}

void ownbomb(int row, int column) { owncells[row * 10 + column] = true; }
