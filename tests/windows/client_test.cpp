// The Windows build of client under Wine against the POSIX build: copies
// of either build in one game folder, woken at the turn wait through their
// standard input, play the same game and write the same text and files.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "programs.h"
#include "testfiles.h"
#include "wine.h"

namespace {

// What one copy wrote and how it ended.
struct Copy {
  int status = -1;
  std::string text;
  std::string errors;
  bool textmode = false; // every line end written as "\r\n"
};

// A two-player game and what it left.
struct Game {
  Copy players[2];
  FolderState folder; // every name and every byte left in the folder
};

std::unique_ptr<PtySession>
startcopy(bool windows, const std::string &name, const std::string &folder,
          const std::vector<std::string> &args = {}) {
  return windows ? startwindows(name, folder, args)
                 : startposix(name, folder, args);
}

void finishcopy(PtySession &session, bool windows, Copy &copy) {
  copy.status = session.wait(60000);
  session.waitforend(10000);
  copy.text =
      windows ? windowstext(session.output()) : posixtext(session.output());
  copy.errors = session.errors();
  copy.textmode = textmodelines(session.rawoutput());
}

const int Wait = 60000;

// One step of a game: player `player` (0 or 1) gets `typed`, then the test
// waits until that copy shows `shown`. A blank typed at the turn wait is a
// key press there.
struct Step {
  int player;
  std::string typed;
  std::string shown;
};

// abc (player 1) and xyz (player 2). On the way: a wrong iD, a refused
// placement, the help screen left with "continue", a refused entry and a
// cell bombed before. Player 1 sinks the three ships of player 2, and its
// copy ends at once.
std::vector<Step> gamesteps() {
  return {
      {0, "", IdPrompt},           {0, "abd\n", WrongId},
      {0, "abc\n", PlacePrompt},   {0, "0 0 0 1 0 2\n", FirstWait},
      {0, "", BombPrompt},         {1, "", IdPrompt},
      {1, "xyz\n", PlacePrompt},   {1, "0 0 9 7\n", Retry},
      {1, "9 8 9 9\n", FirstWait}, {0, "10 10\n", HelpQuestion},
      {0, "y\n", BombPrompt},      {0, "9 7\n", Waiting},
      {1, " ", BombPrompt},        {1, "10 0\n", WrongCell},
      {1, "5 5\n", Waiting},       {0, " ", BombPrompt},
      {0, "9 7\n", BombPrompt},    {0, "9 8\n", Waiting},
      {1, " ", BombPrompt},        {1, "5 6\n", Waiting},
      {0, " ", BombPrompt},        {0, "9 9\n", Waiting},
  };
}

// The game of gamesteps() in a folder set up by the newgame of the build
// `setup`, player 1 on the build `windows[0]`, player 2 on `windows[1]`
// (true: Windows). Player 1's copy is waited for to end; then player 2's
// standard input is closed.
//
// Where player 2 stands then depends on timing. The line break after its
// last entry is a key press at its turn wait, so it looks at the files once
// more at about the moment when player 1 bombs: after the move (or seeing
// it half made, the bomb saved and the turn not yet passed) it has ended,
// the game being over; before the move it is still waiting, and ends at
// the closed input. So of player 2 the tests compare what it wrote up to
// its last wait.
Game playgame(bool setup, const bool windows[2]) {
  Game game;
  std::string folder = makefolder();
  if (folder.empty())
    return game;
  startcopy(setup, "newgame", folder, {"abc", "xyz"})->wait(Wait);
  std::unique_ptr<PtySession> copies[2] = {
      startcopy(windows[0], "client", folder),
      startcopy(windows[1], "client", folder)};
  const std::vector<Step> steps = gamesteps();
  bool going = true;
  for (std::size_t i = 0; going && i < steps.size(); i++) {
    const Step &step = steps[i];
    copies[step.player]->type(step.typed);
    going = copies[step.player]->waitfor(step.shown, Wait);
    EXPECT_TRUE(going) << "step " << i << ": " << step.typed;
  }
  if (going) {
    finishcopy(*copies[0], windows[0], game.players[0]);
    copies[1]->sendeof();
    finishcopy(*copies[1], windows[1], game.players[1]);
  }
  game.folder = comparablefolder(folder);
  removefolder(folder);
  return game;
}

const char *buildname(bool windows) { return windows ? "Windows" : "POSIX"; }

// A copy's text up to the end of the last wait for the others that it
// showed.
std::string uptolastwait(const std::string &text) {
  std::size_t at = text.rfind(Waiting);
  return at == std::string::npos ? text : text.substr(0, at + Waiting.size());
}

// What a copy that ends at the end of the game says.
const std::string GameEnd = "\nclient: the game is over: player 2 (xyz) is "
                            "out; player 1 (abc) has 3 ships left\n";

// What player 1's copy says: the bomb of player 2 told at each of its looks,
// then the end.
const std::string Player1Errors =
    "\nclient: player 2 (xyz) bombed 5 5: nothing there\n"
    "\nclient: player 2 (xyz) bombed 5 6: nothing there\n" +
    GameEnd;

// The lines of a copy's standard error without the empty ones: bombs told
// at one look stand one under the other, those of two looks each below
// the waiting text, and which it is the timing decides.
std::string toldlines(const std::string &errors) {
  std::string lines;
  std::size_t at = 0;
  while (at < errors.size()) {
    std::size_t end = errors.find('\n', at);
    if (end == std::string::npos)
      end = errors.size();
    if (end > at)
      lines += errors.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return lines;
}

// Player 2 ended in one of the ways that the timing allows (playgame),
// having been told player 1's bombs at its looks: its last look told the
// last bomb and found the game over, or came before that bomb.
void expectplayer2ended(const Copy &copy) {
  const std::string told =
      "client: player 1 (abc) bombed 9 7: destroyed your ship\n"
      "client: player 1 (abc) bombed 9 8: destroyed your ship\n";
  if (copy.status == 0)
    EXPECT_EQ(told +
                  "client: player 1 (abc) bombed 9 9: destroyed your "
                  "ship\n" +
                  toldlines(GameEnd),
              toldlines(copy.errors));
  else
    EXPECT_EQ(told + "client: standard input has ended\n",
              toldlines(copy.errors));
  EXPECT_TRUE(copy.status == 0 || copy.status == 1) << copy.status;
}

} // namespace

// The same game with both copies on the POSIX build, both on the Windows
// build, and one of each in either order: player 1's copy writes the same
// text as on POSIX and ends with status 0, player 2's writes the same text
// up to its last wait and ends as playgame allows, and the folder ends the
// same, byte for byte.
TEST(WindowsClient, GamesOfEitherBuildAndMixedPlayTheSame) {
  const bool posixonly[2] = {false, false};
  Game reference = playgame(false, posixonly);
  ASSERT_EQ(0, reference.players[0].status) << reference.players[0].text;
  EXPECT_EQ(toldlines(Player1Errors), toldlines(reference.players[0].errors));
  expectplayer2ended(reference.players[1]);
  for (const Copy &copy : reference.players)
    EXPECT_FALSE(copy.textmode);
  const std::string player2 = uptolastwait(reference.players[1].text);
  ASSERT_EQ(2, countof(player2, Waiting));
  ASSERT_EQ("2", reference.folder[TurnFile]);
  ASSERT_EQ(std::string(55, '0') + "99" + std::string(40, '0') + "222",
            reference.folder[HitFile]);

  const bool mixes[3][2] = {{true, true}, {true, false}, {false, true}};
  for (const bool *mix : mixes) {
    SCOPED_TRACE(std::string("player 1 on ") + buildname(mix[0]) +
                 ", player 2 on " + buildname(mix[1]));
    Game game = playgame(mix[0] && mix[1], mix);
    const Copy &p1 = game.players[0];
    const Copy &p2 = game.players[1];
    EXPECT_EQ(0, p1.status);
    EXPECT_EQ(toldlines(Player1Errors), toldlines(p1.errors));
    EXPECT_EQ(reference.players[0].text, p1.text)
        << firstdifference(reference.players[0].text, p1.text);
    expectplayer2ended(p2);
    EXPECT_EQ(player2, uptolastwait(p2.text))
        << firstdifference(player2, uptolastwait(p2.text));
    EXPECT_EQ(mix[0], p1.textmode) << "player 1 ran on its build";
    EXPECT_EQ(mix[1], p2.textmode) << "player 2 ran on its build";
    EXPECT_EQ(reference.folder, game.folder);
  }
}

// One copy on each build, POSIX first, each in a new folder holding
// `files`: the copy gets the typed texts of `steps` (player 0), each
// answered by what it then shows, and then the end of its input. What each
// wrote and left goes into `copies` and `folders`; false when a copy did
// not show what a step waits for.
bool onbothbuilds(const std::vector<std::pair<std::string, std::string>> &files,
                  const std::vector<Step> &steps, Copy copies[2],
                  FolderState folders[2]) {
  for (int windows = 0; windows < 2; windows++) {
    std::string folder = makefolder();
    if (folder.empty())
      return false;
    for (const auto &file : files)
      writefile(folder, file.first, file.second);
    std::unique_ptr<PtySession> copy =
        startcopy(windows == 1, "client", folder);
    bool going = true;
    for (std::size_t i = 0; going && i < steps.size(); i++) {
      copy->type(steps[i].typed);
      going = copy->waitfor(steps[i].shown, Wait);
    }
    copy->sendeof();
    finishcopy(*copy, windows == 1, copies[windows]);
    folders[windows] = comparablefolder(folder);
    removefolder(folder);
    if (!going)
      return false;
  }
  return true;
}

// The five files of a game of abc and xyz, player 1 to move, with nothing
// placed or bombed.
std::vector<std::pair<std::string, std::string>>
startingfiles(const std::string &lop, const std::string &mat) {
  return {{PlayerListFile, "abcxyz"},
          {PlayerCountFile, lop},
          {ShipFile, mat},
          {HitFile, std::string(100, '0')},
          {TurnFile, "1"}};
}

// A copy waiting for its turn whose standard input ends (the pipe closed):
// the Windows key wait reports the end of input, and the copy ends as the
// POSIX one does, with the same line and status 1, writing nothing more.
TEST(WindowsClient, EndOfInputAtTheTurnWait) {
  Copy copies[2];
  FolderState folders[2];
  ASSERT_TRUE(onbothbuilds(startingfiles("2", std::string(100, '0')),
                           {{0, "", IdPrompt},
                            {0, "xyz\n", PlacePrompt},
                            {0, "5 5 6 6 7 7\n", FirstWait}},
                           copies, folders));
  EXPECT_EQ(1, copies[0].status);
  EXPECT_EQ("\nclient: standard input has ended\n", copies[0].errors);
  EXPECT_EQ(copies[0].status, copies[1].status);
  EXPECT_EQ(copies[0].errors, copies[1].errors);
  EXPECT_EQ(copies[0].text, copies[1].text)
      << firstdifference(copies[0].text, copies[1].text);
  EXPECT_EQ(folders[0], folders[1]);
}

// Folders that are not ready for a game: the same one line and status 2
// from both builds, and nothing written.
TEST(WindowsClient, FoldersNotSetUpAreRefusedAsOnPosix) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const std::vector<Case> cases = {
      {"empty folder", {}},
      {"nine players", startingfiles("9", std::string(100, '0'))},
      {"short map", startingfiles("2", std::string(99, '0'))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Copy copies[2];
    FolderState folders[2];
    ASSERT_TRUE(onbothbuilds(c.files, {}, copies, folders));
    EXPECT_EQ(2, copies[0].status);
    EXPECT_EQ(copies[0].status, copies[1].status);
    EXPECT_NE("", copies[0].errors);
    EXPECT_EQ(copies[0].errors, copies[1].errors);
    EXPECT_EQ(copies[0].text, copies[1].text);
    EXPECT_EQ(folders[0], folders[1]);
  }
}

// Game files holding "\r\n" and a Ctrl-Z inside the characters that are
// read: a text-mode read would turn "\r\n" into "\n" and stop at the
// Ctrl-Z, and so shift every cell after it. Both builds take every byte as
// it is: the same boards with the same odd values, the same sign-in (the
// line break shifts the second record, so xyz is refused), and the same
// files after a placement and a bomb, what follows the first characters
// kept.
TEST(WindowsClient, LineBreaksAndCtrlZInGameFilesReadAsOnPosix) {
  std::vector<std::pair<std::string, std::string>> files = startingfiles(
      "2\r\n", std::string(30, '0') + "\x1a" + std::string(69, '0') + "\r\n");
  files[0].second = "abc\r\nxyz";
  files[3].second =
      std::string(10, '0') + "\r\n" + std::string(88, '0') + "\r\n";
  files[4].second = "1\r\n";
  Copy copies[2];
  FolderState folders[2];
  ASSERT_TRUE(onbothbuilds(files,
                           {{0, "", IdPrompt},
                            {0, "xyz\n", WrongId},
                            {0, "abc\n", PlacePrompt},
                            {0, "5 5 6 6 7 7\n", FirstWait},
                            {0, "", BombPrompt},
                            {0, "4 4\n", Waiting}},
                           copies, folders));
  EXPECT_EQ(1, copies[0].status);
  EXPECT_EQ(copies[0].status, copies[1].status);
  EXPECT_EQ(copies[0].errors, copies[1].errors);
  EXPECT_NE(std::string::npos, copies[0].text.find("|-35|-38|"))
      << "the line break of hit.txt shows as two cells";
  EXPECT_EQ(copies[0].text, copies[1].text)
      << firstdifference(copies[0].text, copies[1].text);
  EXPECT_EQ("2\r\n", folders[0][TurnFile]);
  EXPECT_EQ(folders[0], folders[1]);
}
