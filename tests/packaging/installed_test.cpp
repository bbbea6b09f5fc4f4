// Runs the programs where a package has installed them, as a player who
// has just installed it would: each program's first screen, and a game
// folder set up with the installed newgame and joined with the installed
// client. The programs carry the package's name (seabattle-solo...), and
// name themselves so. The folder of the programs comes in SEABATTLE_GAMES
// (for the Debian package, /usr/games); tests/packaging/deb-test.sh installs
// the package, runs this and removes the package again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "programs.h"
#include "shell.h"
#include "testfiles.h"

namespace {

std::string gamesdir() {
  const char *dir = std::getenv("SEABATTLE_GAMES");
  return dir ? dir : "";
}

// The installed program of `program` (solo, client or newgame), under the
// package's name for it.
std::string installed(const std::string &program) {
  return gamesdir() + "/seabattle-" + program;
}

// A temporary folder, removed with what it holds.
struct TempFolder {
  TempFolder() : path(makefolder()) {}
  ~TempFolder() { removefolder(path); }
  std::string path;
};

// Runs an installed program with `arguments` in `folder`.
ShellResult runin(const std::string &folder, const std::string &program,
                  const std::string &arguments) {
  return runshell("cd '" + folder + "' && '" + installed(program) + "' " +
                  arguments);
}

struct FirstScreen {
  const char *program;
  bool needsgame;         // run in a folder set up by newgame
  std::string screen;     // what the first screen ends with
  const char *endmessage; // on the end of input
};

class InstalledFirstScreen : public ::testing::TestWithParam<FirstScreen> {};

} // namespace

TEST(Installed, ProgramsAreInTheirFolder) {
  ASSERT_FALSE(gamesdir().empty())
      << "SEABATTLE_GAMES must name the folder of the installed programs";
  for (const char *program : {"solo", "client", "newgame"})
    EXPECT_EQ(0, access(installed(program).c_str(), X_OK))
        << installed(program) << " is not an executable program";
}

// Each program shows its first screen and ends cleanly on the end of input.
TEST_P(InstalledFirstScreen, ShowsAndEndsOnEndOfInput) {
  const FirstScreen &c = GetParam();
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  if (c.needsgame) {
    ShellResult newgame = runin(folder.path, "newgame", "p01 p02");
    ASSERT_EQ(0, newgame.status) << newgame.output;
  }
  PtyOptions options;
  options.workdir = folder.path;
  options.faketime = false;
  PtySession session(installed(c.program), options);
  ASSERT_TRUE(session.waitfor(c.screen)) << plaintext(session.output());
  session.sendeof();
  EXPECT_TRUE(session.waitfor(c.endmessage)) << session.sincemark();
  EXPECT_EQ(1, session.wait());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InstalledFirstScreen,
    ::testing::Values(FirstScreen{"solo", false, SoloPrompt,
                                  "seabattle-solo: standard input has ended"},
                      FirstScreen{
                          "client", true, IdPrompt,
                          "seabattle-client: standard input has ended"}),
    [](const ::testing::TestParamInfo<FirstScreen> &info) {
      return std::string(info.param.program);
    });

// The solo frame as the package's program draws it: both boards, the
// player's twelve ship cells as green arrows, an untouched shot board.
TEST(Installed, SoloDrawsBothBoards) {
  PtyOptions options;
  options.faketime = false;
  PtySession solo(installed("solo"), options);
  ASSERT_TRUE(solo.waitfor(SoloPrompt));
  std::string frame = solo.output();
  EXPECT_EQ(12, countof(frame, "\033[0;92;40m\u21A8"));
  EXPECT_EQ(2, countof(frame, "0 1 2 3 4 5 6 7 8 9"));
  EXPECT_EQ(10, countof(frame, "|0|0|0|0|0|0|0|0|0|0|"))
      << "the shot board is all 0 and closed by a bar";
}

// newgame's first screen is its answer: the help, or the set-up line; and
// the folder it sets up is one that the installed client plays in.
TEST(Installed, NewgameSetsUpAFolderThatClientPlays) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  ShellResult help = runin(folder.path, "newgame", "--help");
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.output.find("usage: seabattle-newgame ")) << help.output;
  EXPECT_NE(std::string::npos,
            help.output.find("\nManual: man 6 seabattle-newgame ("))
      << help.output;

  ShellResult setup = runin(folder.path, "newgame", "p01 p02");
  ASSERT_EQ(0, setup.status) << setup.output;
  EXPECT_EQ("seabattle-newgame: a game for 2 players is set up; player 1 "
            "moves first\nseabattle-newgame: next, each player runs "
            "seabattle-client in this folder\nseabattle-newgame: only this "
            "account may play in this folder; for other accounts, make it a "
            "group folder: chgrp GROUP . && chmod 2775 .\n",
            setup.output);
  EXPECT_EQ("p01p02", readfile(folder.path, PlayerListFile));

  PtyOptions options;
  options.workdir = folder.path;
  options.faketime = false;
  PtySession client(installed("client"), options);
  ASSERT_TRUE(client.waitfor(IdPrompt));
  client.type("p01\n");
  ASSERT_TRUE(client.waitfor(PlacePrompt)) << plaintext(client.sincemark());
  client.type("1 1 3 7 6 4\n");
  ASSERT_TRUE(client.waitfor(BombPrompt)) << plaintext(client.sincemark());
  std::string map = readfile(folder.path, ShipFile);
  ASSERT_EQ(100u, map.size());
  EXPECT_EQ('1', map[11]);
  EXPECT_EQ('1', map[37]);
  EXPECT_EQ('1', map[64]);
  EXPECT_EQ(97, countof(map, "0"));
  client.sendeof();
  EXPECT_EQ(1, client.wait());
}
