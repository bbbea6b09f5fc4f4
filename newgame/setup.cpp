// The command line of `newgame` and the starting contents of a game.
#include "newgame.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common.h"
#include "options.h"

const char *const UsageOptions = "[--first N] [--force] ID...";

void writehelp(std::FILE *to) {
  writeusage(to, UsageOptions);
  std::fprintf(
      to,
      "Sets up a new game in the current folder for 1 to %d players, given "
      "by\n"
      "their iDs in player-number order: player 1 first. An iD is exactly\n"
      "three characters, with no blank in it; no two players share one.\n"
      "  --first N  player N moves first (1 to the number of players;\n"
      "             the default is 1)\n"
      "  --force    start a new game over the one already in this folder\n"
      "  --         what follows is iDs only, even when it begins with -\n",
      MaxPlayers);
  char client[128];
  siblingname("client", client, sizeof client);
  std::fprintf(to, "Then each player runs %s in this folder.\n", client);
}

namespace {

// Writes one line into `message`, in the manner of printf.
ArgumentCheck refuse(char *message, std::size_t size, const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, size, format, arguments);
  va_end(arguments);
  return ArgumentsBad;
}

// `text` in double quotes, with blanks shown as they are but tabs, line
// breaks and other control bytes written as escapes, so that the message
// stays one readable line.
std::string quoted(const char *text) {
  std::string out = "\"";
  for (const char *c = text; *c; c++) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte < 32 || byte == 127) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += *c;
    }
  }
  return out + "\"";
}

// A blank, a tab, a line break or any other control byte: the client reads
// the iD typed at sign-in as one word, so such an iD could never be typed.
bool unfitbyte(unsigned char byte) { return byte <= 32 || byte == 127; }

// The player number in --first: decimal digits only, no blank and no sign,
// read as the game files' numbers are.
bool playernumber(const char *text, int &value) {
  std::size_t length = std::strlen(text);
  return length > 0 && length <= 9 &&
         std::strspn(text, "0123456789") == length &&
         numberfromtext(text, static_cast<long>(length), value);
}

} // namespace

ArgumentCheck checkarguments(int argc, const char *const *argv,
                             GameSetup &setup, char *message,
                             std::size_t messagesize) {
  setup.playerCount = 0;
  setup.first = 1;
  setup.force = false;
  message[0] = '\0';

  const char *first = nullptr;
  bool optionsended = false;
  int idcount = 0;
  for (int i = 1; i < argc; i++) {
    const char *argument = argv[i];
    if (!optionsended && argument[0] == '-' && argument[1] != '\0') {
      if (std::strcmp(argument, "--") == 0) {
        optionsended = true;
      } else if (std::strcmp(argument, "--force") == 0) {
        setup.force = true;
      } else if (std::strcmp(argument, "--first") == 0 ||
                 std::strncmp(argument, "--first=", 8) == 0) {
        if (first)
          return refuse(message, messagesize, "--first is given twice");
        if (argument[7] == '=') {
          first = argument + 8;
        } else if (i + 1 < argc) {
          first = argv[++i];
        } else {
          return refuse(message, messagesize,
                        "--first needs the number of the player who moves "
                        "first");
        }
      } else {
        return refuse(message, messagesize, "unknown option %s",
                      quoted(argument).c_str());
      }
      continue;
    }

    idcount++;
    std::size_t length = std::strlen(argument);
    if (length != IdSize)
      return refuse(message, messagesize,
                    "the iD %s is %zu characters long; an iD is exactly %d",
                    quoted(argument).c_str(), length, IdSize);
    for (std::size_t c = 0; c < length; c++)
      if (unfitbyte(static_cast<unsigned char>(argument[c])))
        return refuse(message, messagesize,
                      "the iD %s holds a blank or a control character; an "
                      "iD has none",
                      quoted(argument).c_str());
    if (idcount > MaxPlayers)
      continue; // counted, and refused below with the total
    for (int p = 0; p < setup.playerCount; p++)
      if (std::memcmp(setup.ids[p], argument, IdSize) == 0)
        return refuse(message, messagesize,
                      "the iD %s is given twice; every player needs an iD of "
                      "their own",
                      quoted(argument).c_str());
    std::memcpy(setup.ids[setup.playerCount], argument, IdSize);
    setup.playerCount++;
  }

  if (idcount == 0)
    return refuse(message, messagesize,
                  "no player iD given; a game has 1 to %d players", MaxPlayers);
  if (idcount > MaxPlayers)
    return refuse(message, messagesize,
                  "%d player iDs given; a game has 1 to %d players", idcount,
                  MaxPlayers);
  if (first && (!playernumber(first, setup.first) || setup.first < 1 ||
                setup.first > setup.playerCount))
    return refuse(message, messagesize,
                  "--first takes a player number from 1 to %d, not %s",
                  setup.playerCount, quoted(first).c_str());
  return ArgumentsFine;
}

std::size_t gamefiletext(const GameSetup &setup, int file, char *text) {
  return startingtext(file, setup.ids, setup.playerCount, setup.first, text);
}
