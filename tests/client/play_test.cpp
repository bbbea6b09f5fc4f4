// Real copies of `client`, each on its own pseudo-terminal, playing in one
// temporary game folder set up by `newgame`.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "folder.h"

namespace {

const std::string zeros(100, '0');

typedef GameFolderTest ClientPlay;

const std::string p1ships = "0 0 0 1 0 2";
const std::string p2ships = "1 0 1 1 1 2";
const std::string p3ships = "2 0 2 1 2 2";

// Three copies signed in as abc, xyz and pqr with the ships above, played
// up to player 1's bomb on the last ship of player 3 (the others miss in
// rows 5 and 6, which `misses` gets); true when every step showed.
bool playtothelastbomb(const std::string &folder,
                       std::unique_ptr<PtySession> &p1,
                       std::unique_ptr<PtySession> &p2,
                       std::unique_ptr<PtySession> &p3, std::string &misses) {
  if (runnewgame(folder, {"abc", "xyz", "pqr"}) != 0)
    return false;
  p1 = startclient(folder);
  p2 = startclient(folder);
  p3 = startclient(folder);
  if (!join(*p1, "abc", p1ships) || !join(*p2, "xyz", p2ships) ||
      !join(*p3, "pqr", p3ships))
    return false;
  misses = zeros;
  for (int round = 0; round < 3; round++) {
    if (round > 0)
      wake(*p1);
    if (!bomb(*p1, 2, round))
      return false;
    if (round == 2)
      break;
    wake(*p2);
    if (!bomb(*p2, 5, round))
      return false;
    wake(*p3);
    if (!bomb(*p3, 6, round))
      return false;
    misses[50 + round] = '9';
    misses[60 + round] = '9';
  }
  return true;
}

} // namespace

const std::string EndLine = "client: the game is over: player 3 (pqr) is "
                            "out; player 1 (abc) has 3 ships left, player 2 "
                            "(xyz) 3\n";

// Player 1 destroys the last ship of player 3. No copy gets a bombing
// prompt after that, the player who has the turn included: each ends
// (status 0) with the end line at its first look, player 1 at once. A
// second copy of player 2 that was choosing its ships places none. Nothing
// is written after the last bomb, and a copy started afterwards ends at
// once without signing in.
TEST_F(ClientPlay, ThreePlayersToTheEnd) {
  std::unique_ptr<PtySession> p1, p2, p3;
  std::string misses;
  std::unique_ptr<PtySession> placing;
  ASSERT_TRUE(playtothelastbomb(folder, p1, p2, p3, misses));
  const std::string hits = mapwith({{2, 0}, {2, 1}, {2, 2}}, '3', misses);
  const std::string ships =
      mapwith({{0, 0}, {0, 1}, {0, 2}}, '1',
              mapwith({{1, 0}, {1, 1}, {1, 2}}, '2',
                      mapwith({{2, 0}, {2, 1}, {2, 2}}, '3')));
  EXPECT_EQ(hits, file(HitFile));
  EXPECT_EQ(0, finish(*p1));
  EXPECT_NE(std::string::npos, p1->output().find(EndLine));

  // Player 2 has the turn that the last bomb passed, and player 3 is out:
  // neither gets a prompt, whichever looks first.
  for (PtySession *player : {p3.get(), p2.get()}) {
    player->skip();
    wake(*player);
    EXPECT_EQ(0, finish(*player));
    EXPECT_EQ(0, countof(player->sincemark(), BombPrompt));
    EXPECT_NE(std::string::npos, player->sincemark().find(EndLine));
  }
  EXPECT_EQ(hits, file(HitFile));
  EXPECT_EQ(ships, file(ShipFile));
  EXPECT_EQ("2", file(TurnFile));

  // Started in the finished game: the line, and nothing asked or written.
  std::unique_ptr<PtySession> late = startclient(folder);
  EXPECT_EQ(0, finish(*late));
  EXPECT_EQ(std::string::npos, late->output().find(IdPrompt));
  EXPECT_NE(std::string::npos,
            late->output().find(
                "client: this game is over already: player 3 (pqr) is out"));
  EXPECT_EQ(hits, file(HitFile));
  EXPECT_EQ(ships, file(ShipFile));
  EXPECT_EQ("2", file(TurnFile));
  // The five game files, the set-up's identity and the record of the
  // bombs: no lock and no temporary file is left.
  EXPECT_EQ(
      (std::vector<std::string>{TurnFile, GameIdFile, MovesFile, HitFile,
                                PlayerCountFile, ShipFile, PlayerListFile}),
      listfolder(folder));
}

// A copy that signed in before the end and chooses its ships after it
// writes none of them: the game is over when they would be written.
TEST_F(ClientPlay, ShipsChosenAfterTheEndAreNotPlaced) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  std::unique_ptr<PtySession> p1 = startclient(folder);
  ASSERT_TRUE(join(*p1, "abc", p1ships));
  std::unique_ptr<PtySession> late = startclient(folder);
  ASSERT_TRUE(late->waitfor(IdPrompt));
  late->type("xyz\n");
  ASSERT_TRUE(late->waitfor(PlacePrompt));
  // The ships of player 2, put in by hand, and player 1 bombs them all.
  std::string ships = file(ShipFile);
  for (int c = 0; c < 3; c++)
    ships[50 + c] = '2';
  writefile(folder, ShipFile, ships);
  for (int c = 0; c < 3; c++) {
    ASSERT_TRUE(bomb(*p1, 5, c));
    if (c < 2) {
      // The turn handed back by hand: the record of the bombs, which
      // holds it once a bomb is dropped, goes, and chance.txt holds it.
      writefile(folder, TurnFile, "1");
      std::remove((folder + "/" + MovesFile).c_str());
      wake(*p1);
    }
  }
  EXPECT_EQ(0, finish(*p1));
  late->type(cell(7, 7) + cell(8, 8) + cell(9, 9));
  EXPECT_EQ(0, finish(*late));
  EXPECT_NE(
      std::string::npos,
      late->output().find("client: the game is over: player 2 (xyz) is out"));
  EXPECT_EQ(ships, file(ShipFile));
}

// Two copies signed in as one player both show the bombing prompt (the
// second, signed in once the first had placed the ships, rejoins with
// them); the first bomb passes the turn, and the second copy's bomb is not
// dropped: it says that the turn has passed and waits for the turn to come
// back.
TEST_F(ClientPlay, TwoCopiesOfOnePlayerBombOncePerTurn) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  std::unique_ptr<PtySession> first = startclient(folder);
  std::unique_ptr<PtySession> second = startclient(folder);
  std::unique_ptr<PtySession> p2 = startclient(folder);
  ASSERT_TRUE(join(*first, "abc", p1ships));
  ASSERT_TRUE(rejoin(*second, "abc"));
  ASSERT_TRUE(join(*p2, "xyz", p2ships));
  ASSERT_TRUE(first->waitfor(BombPrompt));
  ASSERT_TRUE(second->waitfor(BombPrompt));
  first->type(cell(5, 5));
  ASSERT_TRUE(first->waitfor(Waiting));
  second->type(cell(6, 6));
  ASSERT_TRUE(second->waitfor(Waiting));
  ASSERT_TRUE(second->waitfor("client: the turn has passed"));
  EXPECT_EQ(mapwith({{5, 5}}, '9'), file(HitFile));
  EXPECT_EQ("2", file(TurnFile));

  // Player 2 moves; the turn is player 1's again, for either copy.
  wake(*p2);
  ASSERT_TRUE(bomb(*p2, 7, 7));
  wake(*second);
  ASSERT_TRUE(bomb(*second, 6, 6));
  EXPECT_EQ(mapwith({{5, 5}, {7, 7}, {6, 6}}, '9'), file(HitFile));
  EXPECT_EQ("2", file(TurnFile));
}

// At each look each bomb dropped since the last is told on standard error,
// as the player who looks is concerned, and nobody is told their own: in
// three rounds, player 1 bombs player 2's ships, player 2 player 3's, and
// player 3 misses. Player 2's copy has its output apart from its standard
// error, which shows that the screens are as ever; player 3's looks by
// itself (--watch). Player 1's last bomb puts player 2 out: the end line
// names the others and the ships they have left.
TEST_F(ClientPlay, EachLookTellsTheBombsSinceTheLast) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz", "pqr"}));
  PtyOptions piped;
  piped.pipes = true;
  std::unique_ptr<PtySession> p1 = startclient(folder);
  std::unique_ptr<PtySession> p2 = startin(folder, "client", {}, piped);
  std::unique_ptr<PtySession> p3 = startin(folder, "client", {"--watch"});
  ASSERT_TRUE(join(*p1, "abc", p1ships));
  ASSERT_TRUE(join(*p2, "xyz", p2ships));
  ASSERT_TRUE(join(*p3, "pqr", p3ships));
  auto line = [](const std::string &who, int row, int column,
                 const std::string &what) {
    return "client: " + who + " bombed " + std::to_string(row) + " " +
           std::to_string(column) + ": " + what + "\n";
  };
  const std::string abc = "player 1 (abc)", xyz = "player 2 (xyz)",
                    pqr = "player 3 (pqr)";
  for (int round = 0; round < 3; round++) {
    if (round > 0) {
      wake(*p1);
      ASSERT_TRUE(
          p1->waitfor(line(xyz, 2, round - 1, "destroyed a ship of " + pqr)));
      ASSERT_TRUE(p1->waitfor(line(pqr, 5, round + 4, "nothing there")));
    }
    ASSERT_TRUE(bomb(*p1, 1, round));
    if (round == 2)
      break;
    wake(*p2);
    ASSERT_TRUE(p2->waitforerrors(line(abc, 1, round, "destroyed your ship")));
    ASSERT_TRUE(bomb(*p2, 2, round));
    // Its own look tells both, whether or not a look between the two
    // bombs told the first.
    ASSERT_TRUE(p3->waitfor(line(xyz, 2, round, "destroyed your ship")))
        << p3->output();
    EXPECT_EQ(1, countof(p3->output(),
                         line(abc, 1, round, "destroyed a ship of " + xyz)));
    ASSERT_TRUE(bomb(*p3, 5, round + 5));
  }
  const std::string end = "client: the game is over: player 2 (xyz) is out; "
                          "player 1 (abc) has 3 ships left, player 3 (pqr) "
                          "1\n";
  EXPECT_EQ(0, finish(*p1));
  wake(*p2);
  EXPECT_EQ(0, finish(*p2));
  EXPECT_EQ(0, finish(*p3));
  EXPECT_EQ(4, countof(p1->output(), "client: player "));
  EXPECT_EQ(0, countof(p1->output(), "client: " + abc));
  // Player 2's last look tells the bomb that put it out.
  EXPECT_EQ(5, countof(p2->errors(), "client: player "));
  EXPECT_EQ(1, countof(p2->errors(), line(abc, 1, 2, "destroyed your ship")));
  EXPECT_EQ(0, countof(p2->errors(), "client: " + xyz));
  EXPECT_EQ(0, countof(p2->output(), "client: "));
  EXPECT_EQ(5, countof(p3->output(), "client: player "));
  EXPECT_EQ(0, countof(p3->output(), "client: " + pqr));
  EXPECT_EQ(1, countof(p1->output(), end));
  EXPECT_EQ(1, countof(p2->errors(), end));
  EXPECT_EQ(1, countof(p3->output(), end));
}

// A game of one player ends once every cell but the player's ships has
// been bombed, and not before: the 97th bomb ends it, with status 0.
TEST_F(ClientPlay, AGameOfOnePlayerEndsWhenNoCellIsLeft) {
  ASSERT_EQ(0, runnewgame(folder, {"abc"}));
  std::unique_ptr<PtySession> p1 = startclient(folder);
  ASSERT_TRUE(join(*p1, "abc", p1ships));
  std::string cells;
  for (int n = 3; n < 100; n++)
    cells += cell(n / 10, n % 10);
  p1->type(cells);
  EXPECT_EQ(0, finish(*p1, 30000));
  const std::string &shown = p1->output();
  EXPECT_EQ(97, countof(shown, BombPrompt));
  EXPECT_EQ(97, countof(shown, Waiting));
  EXPECT_EQ(1, countof(shown, "client: the game is over: no cell is left to "
                              "bomb\n"));
  EXPECT_EQ(0, countof(shown, WrongCell));
  EXPECT_EQ("000" + std::string(97, '9'), file(HitFile));
}

// Ctrl-D at the key wait, at the first wait and after a bomb, with and
// without --watch: the copy ends as at the end of input at a prompt, with
// the same line and status 1, and writes nothing.
TEST_F(ClientPlay, CtrlDAtTheKeyWaitEndsTheCopy) {
  for (bool watch : {false, true})
    for (bool bombed : {false, true}) {
      SCOPED_TRACE(std::string(watch ? "--watch, " : "") +
                   (bombed ? "after a bomb" : "first wait"));
      fresh();
      ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
      std::unique_ptr<PtySession> p =
          startin(folder, "client",
                  watch ? std::vector<std::string>{"--watch"}
                        : std::vector<std::string>{});
      ASSERT_TRUE(join(*p, bombed ? "abc" : "xyz", p1ships));
      if (bombed) {
        ASSERT_TRUE(bomb(*p, 5, 5));
      }
      FolderState before = folderstate(folder);
      ASSERT_TRUE(p->waitforkeymode());
      p->type("\x04");
      EXPECT_EQ(1, finish(*p));
      EXPECT_NE(std::string::npos,
                p->output().find("client: standard input has ended\n"));
      EXPECT_EQ(before, folderstate(folder));
    }
}

// What a player sees: the first view, a pass, and the frame after a bomb,
// with the texts in their colours.
TEST_F(ClientPlay, ScreensOfOneMove) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  std::unique_ptr<PtySession> p1 = startclient(folder);
  std::unique_ptr<PtySession> p2 = startclient(folder);
  ASSERT_TRUE(join(*p2, "xyz", p2ships));
  ASSERT_TRUE(join(*p1, "abc", p1ships));
  ASSERT_TRUE(bomb(*p1, 1, 1));
  const std::string &shown = p1->output();
  // Start: cleared, bright red, cleared again, then the iD prompt.
  EXPECT_EQ(0u, shown.find(Clear + colour(12) + Clear + IdPrompt + "abc"));
  // The first view, then at once the first pass with the bombing prompt.
  std::size_t first = shown.find(Clear + "\n\n\n\n\n" + colour(11) +
                                 "\n\n             Players Maze");
  ASSERT_NE(std::string::npos, first);
  std::size_t wait = shown.find("| |" + FirstWait, first);
  std::size_t pass = shown.find(Clear + "\n\n\n\n\n" + colour(11), wait);
  ASSERT_NE(std::string::npos, wait);
  ASSERT_NE(std::string::npos, pass);
  EXPECT_NE(std::string::npos,
            shown.find("|" + colour(15) + BombPrompt + "1 1", pass));
  // After the bomb: no line breaks before the frame, player 2's ship shows
  // as a destroyed 2 on the right board only, then the waiting text.
  std::size_t after = shown.find(Clear + colour(11), pass);
  ASSERT_NE(std::string::npos, after);
  std::string frame = plaintext(shown.substr(after));
  EXPECT_NE(std::string::npos,
            frame.find("\n        1  | | | | | | | | | | |   1  "
                       "| |2| | | | | | | | |"));
  EXPECT_NE(std::string::npos,
            frame.find("\n        0  |1|1|1| | | | | | | |   0  "));
  EXPECT_NE(std::string::npos, shown.find("|" + Waiting, after));
  EXPECT_EQ(mapwith({{1, 1}}, '2'), file(HitFile));
  EXPECT_EQ("2", file(TurnFile));
}

// Refused entries at the bombing prompt: the message and the prompt again,
// no redraw. A cell bombed before: nothing written, the turn stays, the
// boards drawn again.
TEST_F(ClientPlay, BombingPromptRefusals) {
  ASSERT_EQ(0, runnewgame(folder, {"abc"}));
  std::unique_ptr<PtySession> p1 = startclient(folder);
  ASSERT_TRUE(join(*p1, "abc", p1ships));
  ASSERT_TRUE(p1->waitfor(BombPrompt));
  int clears = countof(p1->output(), Clear);
  const std::vector<std::string> refused = {
      "0 1\n", "10 0\n", "0 10\n", "-1 5\n", "5 11\n", "five five\n", "5 +\n"};
  for (const std::string &entry : refused) {
    p1->type(entry);
    ASSERT_TRUE(p1->waitfor(WrongCell + colour(15) + BombPrompt)) << entry;
  }
  EXPECT_EQ(clears, countof(p1->output(), Clear));
  EXPECT_EQ(zeros, file(HitFile));

  // With one player the turn comes straight back.
  p1->type(cell(5, 5));
  ASSERT_TRUE(p1->waitfor(Waiting));
  ASSERT_TRUE(p1->waitfor(BombPrompt));
  std::string bombed = mapwith({{5, 5}}, '9');
  EXPECT_EQ(bombed, file(HitFile));
  EXPECT_EQ("1", file(TurnFile));
  std::size_t typed = p1->output().size();
  p1->type(cell(5, 5));
  ASSERT_TRUE(p1->waitfor(Clear));
  ASSERT_TRUE(p1->waitfor(BombPrompt));
  EXPECT_EQ(0, countof(p1->output().substr(typed), WrongCell));
  EXPECT_EQ(bombed, file(HitFile));
  EXPECT_EQ("1", file(TurnFile));
}

// The help screen's three ways out: back to the game, a new pass, or the
// end of the program.
TEST_F(ClientPlay, HelpScreenWaysOut) {
  struct Case {
    std::string answers;
    bool promptagain; // else the copy ends, status 0
    bool farewell;
  };
  const std::vector<Case> cases = {
      {"y\n", true, false},
      {"N\nn\n", true, true},
      {"n\nY\n", false, true},
      {"no\nyes\n", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answers);
    fresh();
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
    std::unique_ptr<PtySession> p1 = startclient(folder);
    ASSERT_TRUE(join(*p1, "abc", p1ships));
    ASSERT_TRUE(p1->waitfor(BombPrompt));
    FolderState before = folderstate(folder);
    p1->type("10 10\n");
    ASSERT_TRUE(p1->waitfor(Clear + colour(12) +
                            "\n\n\n    The main things to remember are   : "));
    ASSERT_TRUE(p1->waitfor(HelpQuestion));
    p1->type(c.answers);
    if (c.promptagain) {
      // A new pass: cleared, boards drawn afresh, the prompt again.
      ASSERT_TRUE(p1->waitfor(Clear + "\n\n\n\n\n" + colour(11)));
      ASSERT_TRUE(p1->waitfor(BombPrompt));
      p1->type("10 10\n");
      ASSERT_TRUE(p1->waitfor(HelpQuestion));
    } else {
      EXPECT_EQ(0, finish(*p1));
      EXPECT_EQ(0, countof(p1->sincemark(), BombPrompt));
      if (c.answers[0] == 'n') {
        // Quitting leaves the console in yellow.
        std::string rest = p1->sincemark();
        EXPECT_EQ(colour(14),
                  rest.substr(rest.rfind("\033[0;"), colour(14).size()));
      }
    }
    EXPECT_EQ(c.farewell, countof(p1->output(), Farewell) == 1);
    EXPECT_EQ(before, folderstate(folder));
  }
}

// Maps full of odd bytes and followed by a megabyte of junk: every cell is
// its character's code minus 48, shown in full, bombed as the rules say,
// and only the first 100 characters of a map are ever written (placing
// writes the ship map whole).
TEST_F(ClientPlay, HostileMapsYieldTheirCharactersValues) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  const std::string odd = std::string("\xff\x01\n -9A:/") + '\0';
  std::string ships = zeros;
  std::string hits = zeros;
  for (std::size_t i = 0; i < odd.size(); i++) {
    ships[90 + i] = odd[i];
    hits[80 + i] = odd[i];
  }
  const std::string junk(1 << 20, '\x80');
  writefile(folder, ShipFile, ships + junk);
  writefile(folder, HitFile, hits + junk);
  std::unique_ptr<PtySession> p1 = startclient(folder);
  // (9, 0) holds a ship of nobody, (8, 0) a bomb of nobody: both refused.
  ASSERT_TRUE(p1->waitfor(IdPrompt));
  p1->type("abc\n9 0\n8 0\n0 0 0 1 0 2\n");
  ASSERT_TRUE(p1->waitfor(Retry + Retry + Clear));
  ASSERT_TRUE(p1->waitfor(FirstWait));
  ASSERT_TRUE(p1->waitfor(BombPrompt));
  std::string frame = plaintext(p1->output());
  EXPECT_NE(std::string::npos,
            frame.find("   8  |207|-47|-38|-16|-3|x|17|10|-1|-48|"));
  EXPECT_NE(std::string::npos,
            frame.find("\n        9  | | | | | | | | | | |   9  "));
  // A cell of nobody's ship is a miss; (8, 1) was bombed before.
  p1->type("8 1\n9 0\n");
  ASSERT_TRUE(p1->waitfor(Waiting));
  std::string after = hits;
  after[90] = '9';
  EXPECT_EQ(after + junk, file(HitFile));
  // Placing wrote the ship map whole: what followed it is gone.
  EXPECT_EQ(mapwith({{0, 0}, {0, 1}, {0, 2}}, '1', ships), file(ShipFile));
  EXPECT_EQ("2", file(TurnFile));
}

// A folder that is not set up as a game: one line naming the file and the
// problem, status 2, nothing shown before it and nothing written.
TEST_F(ClientPlay, FolderNotSetUp) {
  struct Case {
    std::string name, content; // content "-" removes the file
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "", "client: lop.txt is missing"},
      {PlayerCountFile, "-", "client: lop.txt is missing"},
      {PlayerCountFile, "12",
       "client: lop.txt must hold a number of players from "
       "1 to 8"},
      {PlayerListFile, "abcxy",
       "client: username.txt holds fewer "
       "three-character iDs than lop.txt counts "
       "players"},
      {ShipFile, "0000", "client: mat.txt holds fewer than 100 characters"},
      {HitFile, "-", "client: hit.txt is missing"},
      {TurnFile, "3",
       "client: chance.txt must hold a turn number from 1 "
       "to the number of players"},
      {TurnFile, "", "client: chance.txt holds no number"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    fresh();
    if (!c.name.empty()) {
      ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
      if (c.content == "-")
        unlink((folder + "/" + c.name).c_str());
      else
        writefile(folder, c.name, c.content);
    }
    FolderState before = folderstate(folder);
    std::unique_ptr<PtySession> p = startclient(folder);
    EXPECT_EQ(2, finish(*p));
    EXPECT_EQ(c.message + "; newgame sets up a game in this folder\n",
              p->output());
    EXPECT_EQ(before, folderstate(folder));
  }
  // A link in the place of a game file is not followed.
  fresh();
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  ASSERT_EQ(0, unlink((folder + "/" + ShipFile).c_str()));
  ASSERT_EQ(0, symlink(HitFile, (folder + "/" + ShipFile).c_str()));
  std::unique_ptr<PtySession> p = startclient(folder);
  EXPECT_EQ(2, finish(*p));
  EXPECT_EQ("client: mat.txt is not a regular file; newgame sets up a game in "
            "this folder\n",
            p->output());
}

// The end of input at every prompt and in the turn wait ends the copy with
// status 1 and writes nothing.
TEST_F(ClientPlay, EndOfInputAnywhere) {
  struct Case {
    std::string name;
    std::string typed; // then the end of input
    std::string shown; // what to wait for before typing
  };
  const std::vector<Case> cases = {
      {"iD", "", ""},
      {"placement", "xyz\n4 4 5", PlacePrompt},
      {"bombing", "abc\n4 4 5 5 6 6\n", BombPrompt},
      {"help, first", "abc\n4 4 5 5 6 6\n10 10\n", HelpQuestion},
      {"help, second", "abc\n4 4 5 5 6 6\n10 10\nn\n", Farewell},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
    std::unique_ptr<PtySession> p = startclient(folder);
    ASSERT_TRUE(p->waitfor(IdPrompt));
    p->type(c.typed);
    if (!c.shown.empty()) {
      ASSERT_TRUE(p->waitfor(c.shown));
    }
    FolderState before = folderstate(folder);
    // The end of input is told to the terminal at the start of a line.
    p->type("\n");
    p->sendeof();
    EXPECT_EQ(1, finish(*p));
    EXPECT_NE(std::string::npos,
              p->output().find("client: standard input has ended\n"));
    EXPECT_EQ(before, folderstate(folder));
  }
  // In the turn wait each key is a press and the terminal does not tell the
  // end of input; a copy whose input is a file or a pipe sees it there.
  fresh();
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  FolderState before = folderstate(folder);
  PtyOptions piped;
  piped.pipes = true;
  std::unique_ptr<PtySession> p = startin(folder, "client", {}, piped);
  p->type("xyz\n4 4 5 5 6 6\n");
  p->sendeof();
  EXPECT_EQ(1, finish(*p));
  EXPECT_EQ("\nclient: standard input has ended\n", p->errors());
  EXPECT_NE(std::string::npos, p->output().find(FirstWait));
  EXPECT_EQ(mapwith({{4, 4}, {5, 5}, {6, 6}}, '2'), file(ShipFile));
  writefile(folder, ShipFile, zeros);
  EXPECT_EQ(before, folderstate(folder));
}

// A game file removed or cut while the game runs: the copy that next needs
// it says so and ends with status 2, writing nothing.
TEST_F(ClientPlay, FileGoneDuringTheGame) {
  struct Case {
    std::string name, content; // content "-" removes the file
    bool waiting;              // player 2 in the turn wait, else player 1
    std::string message;       // bombing
  };
  const std::vector<Case> cases = {
      {TurnFile, "-", true,
       "client: chance.txt is missing; the game cannot go on"},
      {TurnFile, "", true,
       "client: chance.txt holds no number; the game cannot go on"},
      {HitFile, "00000", false,
       "client: hit.txt holds fewer than 100 characters; the game cannot go "
       "on"},
      {ShipFile, "-", false,
       "client: mat.txt is missing; the game cannot go "
       "on"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    fresh();
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
    std::unique_ptr<PtySession> p1 = startclient(folder);
    std::unique_ptr<PtySession> p2 = startclient(folder);
    ASSERT_TRUE(join(*p2, "xyz", p2ships));
    ASSERT_TRUE(join(*p1, "abc", p1ships));
    ASSERT_TRUE(p1->waitfor(BombPrompt));
    if (c.content == "-")
      unlink((folder + "/" + c.name).c_str());
    else
      writefile(folder, c.name, c.content);
    FolderState before = folderstate(folder);
    PtySession &p = c.waiting ? *p2 : *p1;
    if (c.waiting)
      wake(p);
    else
      p.type(cell(5, 5));
    EXPECT_EQ(2, finish(p));
    EXPECT_NE(std::string::npos, p.output().find(c.message + "\n"))
        << plaintext(p.output().substr(p.output().size() - 300));
    EXPECT_EQ(before, folderstate(folder));
  }
}
