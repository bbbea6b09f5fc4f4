// What the games tell the player about the terminal itself: a terminal
// too small for their screens, the turn that comes while the player looks
// elsewhere (the bell and the title), and clearing that leaves the lines
// scrolled off as they were.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "games.h"

namespace {

const std::string Bell = "\a";
const std::string TitleStart = "\033]2;";
const std::string ScrollbackErase = "\033[3J";

// The first screen of `program` with its prompt, in a terminal of `lines`
// by `columns`, started with `args`: all that came before the prompt.
std::string firstscreen(const std::string &program, const std::string &folder,
                        int lines, int columns,
                        const std::vector<std::string> &args) {
  Start how;
  how.folder = folder;
  how.lines = lines;
  how.columns = columns;
  how.args = args;
  std::unique_ptr<PtySession> game = startprogram(program, how);
  if (!game->waitfor(program == "solo" ? SoloPrompt : IdPrompt))
    return "<no prompt>";
  return game->output();
}

} // namespace

class ScreenSize : public GameFolderTest {};

// The warning names both sizes, comes once, and comes before the first
// frame. It is given for a terminal smaller than the smallest frame that
// may be drawn: the compact one, unless --frame=full asks for the full
// one alone; a terminal as large as that gets none.
TEST_F(ScreenSize, TooSmallATerminalIsToldOnceBeforeTheFirstFrame) {
  struct Case {
    std::string program;
    std::string frame; // the --frame option, "" for none
    int lines;
    int columns;
    std::string needs; // "" when not told
  };
  const std::string solofull = "25 lines of 66 columns";
  const std::string solocompact = "15 lines of 66 columns";
  const std::string clientfull = "47 lines of 95 columns";
  const std::string clientcompact = "21 lines of 66 columns";
  const std::vector<Case> cases = {
      {"solo", "", 24, 80, ""},
      {"solo", "", 15, 66, ""},
      {"solo", "", 14, 80, solocompact},
      {"solo", "", 15, 65, solocompact},
      {"solo", "", 50, 120, ""},
      {"solo", "--frame=full", 24, 80, solofull},
      {"solo", "--frame=full", 25, 66, ""},
      {"solo", "--frame=full", 25, 65, solofull},
      {"solo", "--frame=compact", 14, 120, solocompact},
      {"client", "", 24, 80, ""},
      {"client", "", 21, 66, ""},
      {"client", "", 20, 80, clientcompact},
      {"client", "", 21, 65, clientcompact},
      {"client", "", 50, 120, ""},
      {"client", "", 60, 120, ""},
      {"client", "--frame=full", 24, 80, clientfull},
      {"client", "--frame=full", 47, 95, ""},
      {"client", "--frame=full", 46, 95, clientfull},
      {"client", "--frame=full", 47, 94, clientfull},
      {"client", "--frame=compact", 24, 80, ""},
      {"client", "--frame=compact", 20, 120, clientcompact},
  };
  setupgame(folder, {"abc", "xyz"}, 2);
  for (const Case &c : cases) {
    std::string size =
        std::to_string(c.lines) + "x" + std::to_string(c.columns);
    SCOPED_TRACE(c.program + " " + c.frame + " in " + size);
    std::vector<std::string> args;
    if (!c.frame.empty())
      args.push_back(c.frame);
    std::string shown =
        firstscreen(c.program, folder, c.lines, c.columns, args);
    std::string warning = c.program + ": the terminal has " +
                          std::to_string(c.lines) + " lines of " +
                          std::to_string(c.columns) +
                          " columns, and the game's screen needs " + c.needs +
                          ": make the window larger to see it whole\n";
    if (!c.needs.empty()) {
      EXPECT_EQ(0u, shown.find(warning)) << shown.substr(0, 200);
      EXPECT_EQ(1, countof(shown, "the terminal has"));
    } else {
      EXPECT_EQ(0u, shown.find(Clear)) << shown.substr(0, 200);
      EXPECT_EQ(0, countof(shown, "the terminal has"));
    }
  }
}

class TurnCall : public GameFolderTest {};

// xyz signs in, then abc, who waits while xyz bombs; abc's copy then finds
// its turn. The bell and the title come with the bombing screen, just
// before its clearing, when abc was left waiting: under --watch the
// copy's own look found the turn. A key pressed as soon as the bomb has
// fallen shows a player who is looking already, and an output that is not
// a terminal takes neither.
TEST_F(TurnCall, TheBellAndTheTitleWhenTheTurnComesToAWaitingCopy) {
  struct Case {
    std::string name;
    Start how;
    std::string newscreen; // what starts the bombing screen
    bool bell;
    bool title;
  };
  Start terminal;
  terminal.args = {"--watch"};
  Start dumb = terminal;
  dumb.env = {"TERM=dumb"};
  Start nocolour = terminal;
  nocolour.env = {"NO_COLOR=1"};
  Start piped = terminal;
  piped.pipes = true;
  const std::vector<Case> cases = {
      {"--watch on a terminal", terminal, Clear, true, true},
      {"--watch, NO_COLOR", nocolour, Clear, true, true},
      {"--watch, TERM=dumb", dumb, "\f", true, false},
      {"--watch, output to a pipe", piped, "\f", false, false},
      {"a key pressed at once", Start(), Clear, false, false},
  };
  const std::string title = TitleStart + "Your turn: player 1 of 2\033\\";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(setupgame(folder, {"abc", "xyz"}, 2)); // xyz first
    std::unique_ptr<PtySession> xyz = startclient(folder);
    ASSERT_TRUE(join(*xyz, "xyz", "7 7 8 8 9 9"));
    Start how = c.how;
    how.folder = folder;
    std::unique_ptr<PtySession> abc = startprogram("client", how);
    ASSERT_TRUE(join(*abc, "abc", "1 1 2 2 3 3"));
    ASSERT_TRUE(bomb(*xyz, 0, 0));
    if (how.args.empty())
      wake(*abc);
    ASSERT_TRUE(abc->waitfor(BombPrompt, 20000));
    const std::string &shown = abc->output();
    std::size_t waited = shown.find(FirstWait);
    std::size_t frame = shown.rfind(c.newscreen);
    ASSERT_LT(waited, frame);
    std::string call = shown.substr(waited + FirstWait.size(),
                                    frame - waited - FirstWait.size());
    EXPECT_EQ(c.bell ? 1 : 0, countof(shown, Bell));
    EXPECT_EQ(c.bell ? 1 : 0, countof(call, Bell)) << "just before the frame";
    EXPECT_EQ(c.title ? 1 : 0, countof(shown, TitleStart));
    EXPECT_EQ(c.title ? 1 : 0, countof(call, title));
    xyz.reset();
    abc.reset();
    fresh();
  }
}

// Every clearing of both games leaves the terminal's scrollback alone: the
// frames of a few turns of solo and of client hold none of the sequence
// that erases it, and each starts with the clearing of the screen alone.
TEST_F(TurnCall, NoFrameErasesTheScrollback) {
  std::unique_ptr<PtySession> solo = startprogram("solo");
  ASSERT_TRUE(solo->waitfor(SoloPrompt));
  for (const char *shot : {"4 4\n", "5 5\n", "6 6\n"}) {
    solo->type(shot);
    // The computer's pauses, answered until the next prompt.
    int shown = 0;
    while ((shown = solo->waitforany({SoloPrompt, SoloTry, SoloHit})) > 0)
      solo->type("1\n");
    ASSERT_EQ(0, shown);
  }
  std::unique_ptr<PtySession> abc = waitingabc(folder);
  ASSERT_TRUE(abc);
  std::unique_ptr<PtySession> xyz = abcsturn(*abc, folder);
  ASSERT_TRUE(xyz);
  for (PtySession *game : {solo.get(), abc.get()}) {
    EXPECT_EQ(0, countof(game->output(), ScrollbackErase));
    EXPECT_LE(3, countof(game->output(), Clear));
  }
}
