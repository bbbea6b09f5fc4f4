// The command line of `newgame`, and the starting contents it writes.
#include "newgame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One command line and what checkarguments must make of it. A row fills only the fields for its
// outcome; the others hold placeholders that the test does not compare.
struct ArgumentCase {
  std::vector<std::string> arguments; // after the program's name
  ArgumentCheck expected;
  // For a fine line: the iDs joined, the first player, --force.
  std::string ids;
  int first;
  bool force;
  // For a bad line: a piece of the message that must be there.
  std::string says;
};

// Lengths count bytes: x and the two-byte \xC3\xA9 make a whole iD of three. The upper limit of
// --first is the number of iDs, even those after it, so 3 with two iDs is refused as not "from 1
// to 2". --force may be repeated, --first may not. The literal with \x7F is split because a hex
// escape would take the b after it as another digit.
const ArgumentCase cases[] = {
    // Lines that set up a game.
    {{"abc"}, ArgumentsFine, "abc", 1, false, ""},
    {{"abc", "def", "ghi"}, ArgumentsFine, "abcdefghi", 1, false, ""},
    {{"--first", "3", "abc", "def", "ghi"},
     ArgumentsFine,
     "abcdefghi",
     3,
     false,
     ""},
    {{"abc", "--first=2", "def"}, ArgumentsFine, "abcdef", 2, false, ""},
    {{"--force", "abc", "ABC"}, ArgumentsFine, "abcABC", 1, true, ""},
    {{"abc", "def", "--force", "--force"},
     ArgumentsFine,
     "abcdef",
     1,
     true,
     ""},
    {{"aa1", "bb2", "cc3", "dd4", "ee5", "ff6", "gg7", "hh8", "--first", "8"},
     ArgumentsFine,
     "aa1bb2cc3dd4ee5ff6gg7hh8",
     8,
     false,
     ""},
    {{"--", "-ab", "--x"}, ArgumentsFine, "-ab--x", 1, false, ""},
    {{"x\xC3\xA9", "!@#"}, ArgumentsFine, "x\xC3\xA9!@#", 1, false, ""},
    {{"--first", "01", "abc"}, ArgumentsFine, "abc", 1, false, ""},

    // --help is answered before the check (answerstandard); after -- it
    // is an iD like any other.
    {{"--", "--help"}, ArgumentsBad, "", 0, false, "\"--help\" is 6"},

    // Faults in the iDs.
    {{}, ArgumentsBad, "", 0, false, "no player iD given"},
    {{"--force"}, ArgumentsBad, "", 0, false, "no player iD given"},
    {{"ab"}, ArgumentsBad, "", 0, false, "\"ab\" is 2 characters long"},
    {{"abcd"}, ArgumentsBad, "", 0, false, "\"abcd\" is 4 characters long"},
    {{""}, ArgumentsBad, "", 0, false, "\"\" is 0 characters long"},
    {{"a b"}, ArgumentsBad, "", 0, false, "\"a b\" holds a blank"},
    {{"a\tb"}, ArgumentsBad, "", 0, false, "\"a\\tb\" holds a blank"},
    {{"ab\n"}, ArgumentsBad, "", 0, false, "\"ab\\n\" holds a blank"},
    {{"a\x7F"
      "b"},
     ArgumentsBad,
     "",
     0,
     false,
     "\"a\\x7Fb\" holds a blank"},
    {{"a\x01z"}, ArgumentsBad, "", 0, false, "\"a\\x01z\" holds"},
    {{"abc", "def", "abc"},
     ArgumentsBad,
     "",
     0,
     false,
     "\"abc\" is given twice"},
    {{"aa1", "bb2", "cc3", "dd4", "ee5", "ff6", "gg7", "hh8", "ii9"},
     ArgumentsBad,
     "",
     0,
     false,
     "9 player iDs given; a game has 1 to 8 players"},

    // Faults in the options.
    {{"-f", "abc"}, ArgumentsBad, "", 0, false, "unknown option \"-f\""},
    {{"--forced", "abc"}, ArgumentsBad, "", 0, false, "unknown option"},
    {{"-ab"}, ArgumentsBad, "", 0, false, "unknown option \"-ab\""},
    {{"abc", "--first"}, ArgumentsBad, "", 0, false, "--first needs"},
    {{"--first", "2", "--first", "1", "abc", "def"},
     ArgumentsBad,
     "",
     0,
     false,
     "--first is given twice"},
    {{"--first", "0", "abc"},
     ArgumentsBad,
     "",
     0,
     false,
     "from 1 to 1, not \"0\""},
    {{"--first", "3", "abc", "def"},
     ArgumentsBad,
     "",
     0,
     false,
     "from 1 to 2, not \"3\""},
    {{"--first", "-1", "abc", "def"}, ArgumentsBad, "", 0, false, "not \"-1\""},
    {{"--first", "+1", "abc"}, ArgumentsBad, "", 0, false, "not \"+1\""},
    {{"--first", " 1", "abc"}, ArgumentsBad, "", 0, false, "not \" 1\""},
    {{"--first", "1x", "abc"}, ArgumentsBad, "", 0, false, "not \"1x\""},
    {{"--first=", "abc"}, ArgumentsBad, "", 0, false, "not \"\""},
    {{"--first", "99999999999999999999", "abc"},
     ArgumentsBad,
     "",
     0,
     false,
     "not \"99999999999999999999\""},
};

// Runs each row through checkarguments as main would get it. A wrong outcome ends the whole test,
// since the fields checked after it would mean nothing.
TEST(Arguments, TableOfLines) {
  for (const ArgumentCase &c : cases) {
    std::vector<const char *> argv = {"newgame"};
    std::string shown;
    for (const std::string &a : c.arguments) {
      // The pointer stays good because `a` refers to the string in the table; a copy made for each
      // turn of the loop would be gone before the call.
      argv.push_back(a.c_str());
      // Brackets make empty and blank arguments visible in a failure: {""} shows as [] and {"a b"}
      // as [a b].
      shown += " [" + a + "]";
    }
    SCOPED_TRACE(shown);
    GameSetup setup;
    char message[512];
    ArgumentCheck got =
        checkarguments(static_cast<int>(argv.size()), argv.data(), setup,
                       message, sizeof message);
    ASSERT_EQ(got, c.expected) << message;
    std::string said = message;
    if (got == ArgumentsFine) {
      EXPECT_EQ(said, "");
      // Comes before the next check, which reads as many bytes as the row expects: two players
      // must match six characters, eight must match 24.
      ASSERT_EQ(static_cast<std::size_t>(setup.playerCount) * 3, c.ids.size());
      // The iDs lie back to back, three bytes each with no terminator, so one string starting at
      // the first iD covers them all.
      EXPECT_EQ(std::string(setup.ids[0], c.ids.size()), c.ids);
      EXPECT_EQ(setup.first, c.first);
      EXPECT_EQ(setup.force, c.force);
    } else if (got == ArgumentsBad) {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
      // A line break inside an iD must therefore come out escaped, as the "ab\n" row shows.
      EXPECT_EQ(said.find('\n'), std::string::npos) << "one line only";
    }
  }
}

// The size passed is 40 though the array has 48 bytes. The message must be cut to 39 characters
// and its terminator, and the last eight bytes must keep their # marks.
TEST(Arguments, LongMessagesAreCutNotOverrun) {
  std::string huge(5000, 'x');
  const char *argv[] = {"newgame", huge.c_str()};
  GameSetup setup;
  char message[48];
  std::memset(message, '#', sizeof message);
  EXPECT_EQ(checkarguments(2, argv, setup, message, 40), ArgumentsBad);
  EXPECT_EQ(std::string(message).size(), 39u);
  EXPECT_EQ(std::string(message + 40, 8), "########");
}

// The starting contents follow from the players and the first player.
TEST(Contents, StartingStateOfEachFile) {
  for (int count = 1; count <= MaxPlayers; count++) {
    for (int first = 1; first <= count; first++) {
      GameSetup setup;
      std::string ids;
      for (int p = 0; p < count; p++) {
        // Player index 1 gets "b#1": both the first and the last byte differ from player to
        // player, so a swapped or shifted iD shows.
        std::string id = {static_cast<char>('a' + p), '#',
                          static_cast<char>('0' + p)};
        std::memcpy(setup.ids[p], id.data(), 3);
        ids += id;
      }
      setup.playerCount = count;
      setup.first = first;
      setup.force = false;
      // In the order of the file numbers. For two players with the first to move: "a#0b#1", "2", a
      // hundred zeros twice, and "1", none with a line break.
      const std::string expected[GameFileCount] = {
          ids, std::to_string(count), std::string(100, '0'),
          std::string(100, '0'), std::to_string(first)};
      for (int f = 0; f < GameFileCount; f++) {
        char text[GameTextSize + 1];
        // A guard byte just past the room that gamefiletext may fill; it must still be # after the
        // call.
        text[GameTextSize] = '#';
        // The returned size alone tells where the text ends, so the comparison does not rely on a
        // terminator.
        std::size_t size = gamefiletext(setup, f, text);
        EXPECT_EQ(std::string(text, size), expected[f])
            << GameFileNames[f] << " for " << count << " players";
        EXPECT_EQ(text[GameTextSize], '#');
      }
    }
  }
  // Pins each name to its number. The loop above checks contents by number only, so two names
  // swapped in GameFileNames would pass it. As std::string, the names are compared by their
  // characters, not by pointer.
  const std::string names[GameFileCount] = {PlayerListFile, PlayerCountFile,
                                            ShipFile, HitFile, TurnFile};
  for (int f = 0; f < GameFileCount; f++)
    EXPECT_EQ(GameFileNames[f], names[f]);
}

} // namespace
