// Feeds arbitrary command lines to newgame's argument checks.
// Input: the first byte gives the size of the message buffer (1 to 256);
// the rest, split at each NUL byte, is the arguments after the program's
// name.
// What must hold:
// - a refusal leaves one line (no line break) that fits its buffer;
// - an accepted line names 1 to 8 players: their iDs are the operands in
//   order, each exactly three characters with no blank or control byte,
//   no two the same; the first player is from 1 to the count; --force is
//   set exactly when given before "--";
// - the starting files then have their layouts: the iDs with nothing
//   between them, the count as one digit, two maps of 100 zeros, the
//   first player's digit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "newgame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  std::size_t messagesize = 1 + data[0];
  std::vector<std::string> arguments = splitbytes(data + 1, size - 1, 0);
  if (size == 1)
    arguments.clear();
  std::vector<const char *> argv = {"newgame"};
  for (const std::string &argument : arguments)
    argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size()) - 1;

  // The operands and options, read the plain way.
  bool force = false;
  bool ended = false;
  std::vector<std::string> operands;
  for (int i = 1; i < argc; i++) {
    std::string argument = argv[i];
    if (!ended && argument == "--")
      ended = true;
    else if (!ended && argument == "--force")
      force = true;
    else if (!ended && argument == "--first" && i + 1 < argc)
      i++;
    else if (ended || argument.size() < 2 || argument[0] != '-')
      operands.push_back(argument);
  }

  std::vector<char> message(messagesize, 'x');
  GameSetup setup;
  ArgumentCheck result =
      checkarguments(argc, argv.data(), setup, message.data(), messagesize);
  if (result == ArgumentsBad) {
    std::size_t length = strnlen(message.data(), messagesize);
    check(length < messagesize);
    check(messagesize == 1 || length > 0);
    check(std::memchr(message.data(), '\n', length) == nullptr);
    return 0;
  }
  if (result != ArgumentsFine)
    return 0;

  check(setup.playerCount >= 1 && setup.playerCount <= MaxPlayers);
  check(static_cast<std::size_t>(setup.playerCount) == operands.size());
  check(setup.first >= 1 && setup.first <= setup.playerCount);
  check(setup.force == force);
  std::string list;
  for (int p = 0; p < setup.playerCount; p++) {
    const std::string &id = operands[static_cast<std::size_t>(p)];
    check(id.size() == 3 && id.compare(0, 3, setup.ids[p], 3) == 0);
    for (unsigned char byte : id)
      check(byte > 32 && byte != 127);
    for (int q = 0; q < p; q++)
      check(std::memcmp(setup.ids[p], setup.ids[q], 3) != 0);
    list += id;
  }

  char text[GameTextSize];
  std::size_t length = gamefiletext(setup, 0, text);
  check(std::string(text, length) == list);
  length = gamefiletext(setup, 1, text);
  check(length == 1 && text[0] == '0' + setup.playerCount);
  for (int map = 2; map <= 3; map++) {
    length = gamefiletext(setup, map, text);
    check(std::string(text, length) == std::string(100, '0'));
  }
  length = gamefiletext(setup, 4, text);
  check(length == 1 && text[0] == '0' + setup.first);
  return 0;
}
