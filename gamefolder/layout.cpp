/*
 * Converts between game values and the fixed-width characters stored on disk, working only on
 * buffers its callers supply, with no file access. A bomb's line is built by recordtext over a
 * blank line from recordstart, then checked by recordvalid as recordcount walks the record to find
 * the current turn. None of the text written here ends in a zero byte, so callers must go by
 * lengths.
 */
#include "layout.h"

#include <cstring>

#include "common.h"

const char *const PlayerListFile = "username.txt";
const char *const PlayerCountFile = "lop.txt";
const char *const ShipFile = "mat.txt";
const char *const HitFile = "hit.txt";
const char *const TurnFile = "chance.txt";
const char *const GameIdFile = "game.id";
const char *const MovesFile = "game.moves";
const char *const LockFile = "game.lock";
const char *const BreakFile = "game.lock.break";
const char *const GateFolder = "game.lock.gate";

// The order matters: startingtext picks contents by index into this array, so reordering the names
// means reordering its cases.
const char *const GameFileNames[GameFileCount] = {
    PlayerListFile, PlayerCountFile, ShipFile, HitFile, TurnFile};

// Indexes 2 to 6 map to GameFileNames 0 to 4, so 2 gives "username.txt" and 6 "chance.txt"; `f` is
// not range-checked.
const char *setupfilename(int f) {
  return f == 0 ? GameIdFile : (f == 1 ? MovesFile : GameFileNames[f - 2]);
}

void mazefromtext(const char *text, Maze maze) {
  for (int i = 0; i < MapSize; i++)
    maze[i / 10][i % 10] = static_cast<unsigned char>(text[i]) - 48;
}

// A zero byte ends nothing here, as "%d" on a file would not stop at one:
// it is simply no blank and no digit.
bool numberfromtext(const char *text, long length, int &value) {
  long at = 0;
  return readdecimal(
             [text, length, &at] {
               // The cast keeps a byte of 255 from becoming -1, which marks the end of the text.
               return at < length ? static_cast<unsigned char>(text[at]) : -1;
             },
             [&at] { at++; }, value) == DecimalNumber;
}

char numbertotext(int number) { return static_cast<char>('0' + number); }

std::size_t startingtext(int file, const char (*ids)[IdSize], int playerCount,
                         int first, char *text) {
  switch (file) {
  case 0: // the player list: the iDs with nothing between them
    std::memcpy(text, ids, static_cast<std::size_t>(playerCount * IdSize));
    return static_cast<std::size_t>(playerCount * IdSize);
  case 1: // the player count, one digit
    text[0] = numbertotext(playerCount);
    return 1;
  case 2: // no ships yet
  case 3: // nothing bombed yet
    std::memset(text, '0', GameTextSize);
    return GameTextSize;
  default: // the turn: the first player's number
    text[0] = numbertotext(first);
    return 1;
  }
}

void recordstart(char *text) {
  for (int k = 0; k < MaxRecords; k++) {
    std::memset(text + k * RecordSize, ' ', RecordSize - 1);
    text[k * RecordSize + RecordSize - 1] = '\n';
  }
}

// Player 3 missing on cell 47 with player 1 next gives "3-47-9-1" and a line break. Each number
// must fit its digits, as nothing is checked here.
void recordtext(int player, int cell, int value, int next, char *text) {
  const char line[RecordSize] = {numbertotext(player),
                                 '-',
                                 static_cast<char>('0' + cell / 10),
                                 static_cast<char>('0' + cell % 10),
                                 '-',
                                 static_cast<char>('0' + value),
                                 '-',
                                 numbertotext(next),
                                 '\n'};
  std::memcpy(text, line, RecordSize);
}

namespace {

bool isplayer(char c) { return c >= '1' && c <= numbertotext(MaxPlayers); }
bool isdigit09(char c) { return c >= '0' && c <= '9'; }

} // namespace

// A blank line from recordstart fails at its first character, which is how recordcount finds the
// end of the bombs.
bool recordvalid(const char *text) {
  return isplayer(text[0]) && text[1] == '-' && isdigit09(text[2]) &&
         isdigit09(text[3]) && text[4] == '-' &&
         (isplayer(text[5]) || text[5] == '0' + Miss) && text[6] == '-' &&
         isplayer(text[7]) && text[8] == '\n';
}

int recordcount(const char *text, long size, int &turn) {
  int count = 0;
  turn = 0;
  // The size test comes before recordvalid so that a partial line is never read: with 20
  // characters, a third line would need 27, so at most two count.
  while (count < MaxRecords && (count + 1) * RecordSize <= size &&
         recordvalid(text + count * RecordSize)) {
    turn = text[count * RecordSize + 7] - '0';
    count++;
  }
  return count;
}
