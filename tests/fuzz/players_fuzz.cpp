// Feeds arbitrary bytes to the sign-in match: an iD, the player count file
// and the player list.
// Input: three bytes of iD, one byte giving the length of "lop.txt", that
// many bytes of it, and the rest as "username.txt".
// What must hold:
// - the count is taken only when it is from 1 to 8, and is then the
//   number that formatted input reads from the first 32 characters;
// - the player number is 0 or from 1 to the count; it is the position of
//   the first of the first `count` whole records that equals the iD byte
//   for byte, and 0 when none does; nothing past those records is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size < 4)
    return 0;
  enterscratchfolder();
  const char *bytes = reinterpret_cast<const char *>(data);
  std::string id(bytes, 3);
  std::size_t countsize = data[3];
  if (countsize > size - 4)
    countsize = size - 4;
  std::string count(bytes + 4, countsize);
  std::string list(bytes + 4 + countsize, size - 4 - countsize);
  putfile(PlayerCountFile, count);
  putfile(PlayerListFile, list);

  int playerCount = -7;
  FileFault read = readplayercount(playerCount);
  long long expected = 0;
  bool number = formattednumber(count, expected);
  if (!number) {
    check(read.problem == FileNoNumber && playerCount == -7);
    return 0;
  }
  if (expected < 1 || expected > MaxPlayers) {
    check(read.problem == FileBadNumber && playerCount == -7);
    return 0;
  }
  check(read.problem == FileFine && playerCount == expected);

  int playerNumber = -7;
  check(findplayer(id.data(), playerCount, playerNumber).problem == FileFine);
  int match = 0;
  for (int k = 0; k < playerCount && match == 0; k++) {
    std::size_t at = static_cast<std::size_t>(3 * k);
    if (at + 3 <= list.size() && list.compare(at, 3, id) == 0)
      match = k + 1;
  }
  check(playerNumber == match);

  // Bytes past the first `count` records never count.
  std::string longer =
      list.substr(0, static_cast<std::size_t>(3 * playerCount)) + id + id;
  if (list.size() >= static_cast<std::size_t>(3 * playerCount)) {
    putfile(PlayerListFile, longer);
    int again = -7;
    check(findplayer(id.data(), playerCount, again).problem == FileFine);
    check(again == match);
  }
  return 0;
}
