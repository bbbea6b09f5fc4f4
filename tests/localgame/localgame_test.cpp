// The one-command local game (scripts/local-game.sh): it sets up a fresh
// game folder and opens one client per player in the panes of a tmux
// session. Each test runs the script against a tmux server of its own and
// plays in the panes the way the players would: it reads a pane's screen,
// waits (with a timeout) for a prompt to show, and types into that pane.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <vector>

#include "ptysession.h"
#include "shell.h"
#include "testfiles.h"

namespace {

const std::string IdPrompt = "Enter Your iD :";
const std::string PlacePrompt = "place ships ( 3 ships of size 1 each )";
const std::string BombPrompt =
    "Please, Enter your choice of co-ordinates for bombing  :";
const std::string FirstWait = "Wait for your chance";
const std::string Waiting = "Waiting For others to play";

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// A temporary folder that holds the tmux server's socket and the game
// folder; the server is stopped and the folder removed at the end.
class LocalGame {
public:
  LocalGame() : dir(makefolder()) {}
  ~LocalGame() {
    if (dir.empty())
      return;
    tmux("kill-server");
    removefolder(dir);
  }

  // Runs the script with `arguments` the way a player would from a shell
  // that is not inside tmux, with the programs of this build.
  ShellResult start(const std::string &arguments,
                    const std::string &path = std::getenv("PATH")) {
    ShellResult result = runshell(
        "cd '" + dir + "' && env -u TMUX TMUX_TMPDIR='" + dir + "' TMPDIR='" +
        dir + "' SEABATTLE_BIN='" + programdir() + "' PATH='" + path + "' " +
        "/bin/bash '" + LOCAL_GAME_SCRIPT + "' " + arguments);
    const std::string said = " player(s) in ";
    std::size_t at = result.output.find(said);
    if (at != std::string::npos)
      folder = result.output.substr(
          at + said.size(), result.output.find('\n', at) - at - said.size());
    return result;
  }

  // A tmux command against this test's server.
  ShellResult tmux(const std::string &command) {
    return runshell("TMUX_TMPDIR='" + dir + "' tmux " + command);
  }

  std::string screen(int pane) {
    return tmux("capture-pane -p -t :game." + std::to_string(pane)).output;
  }

  // Waits until pane `pane` shows `text`, fifteen seconds at most. Each
  // text waited for here is one that the pane's screen did not show
  // before the keys that lead to it.
  bool waitfor(int pane, const std::string &text, int timeoutms = 15000) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    for (;;) {
      if (screen(pane).find(text) != std::string::npos)
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      poll(nullptr, 0, 50);
    }
  }

  // Types a line into a pane.
  void type(int pane, const std::string &text) {
    tmux("send-keys -t :game." + std::to_string(pane) + " -l '" + text + "'");
    tmux("send-keys -t :game." + std::to_string(pane) + " Enter");
  }

  // One key press, for a client that waits for its turn.
  void key(int pane) {
    tmux("send-keys -t :game." + std::to_string(pane) + " -l k");
  }

  // "index left top title" for each pane of the game's window.
  std::vector<std::string> panes() {
    return lines(tmux("list-panes -t :game -F "
                      "'#{pane_index} #{pane_left} #{pane_top} "
                      "#{pane_current_command} #{pane_title}'")
                     .output);
  }

  std::string dir;
  std::string folder;
};

std::string ids(int players) {
  std::string list;
  for (int p = 1; p <= players; p++)
    list += (p < 10 ? "p0" : "p") + std::to_string(p);
  return list;
}

struct Size {
  int players;
  bool sidebyside; // all panes in one row
};

void PrintTo(const Size &size, std::ostream *out) {
  *out << size.players << (size.sidebyside ? " side by side" : " in rows");
}

class LocalGameSizes : public ::testing::TestWithParam<Size> {};

} // namespace

// Two players, the default: side by side, each signs in and places ships in
// their own pane, player 1 bombs, and player 2's copy, woken by a key,
// gets the turn with that bomb on its board.
TEST(LocalGame, TwoPlayersSideBySidePlayATurn) {
  LocalGame game;
  ASSERT_FALSE(game.dir.empty());
  ShellResult result = game.start("");
  ASSERT_EQ(0, result.status) << result.output;
  ASSERT_FALSE(game.folder.empty()) << result.output;
  EXPECT_EQ("p01p02", readfile(game.folder, PlayerListFile));
  EXPECT_NE(std::string::npos, result.output.find("tmux attach-session -t"))
      << "run away from a terminal, the script says how to join the game";

  ASSERT_TRUE(game.waitfor(0, IdPrompt)) << game.screen(0);
  ASSERT_TRUE(game.waitfor(1, IdPrompt)) << game.screen(1);

  std::vector<std::string> panes = game.panes();
  ASSERT_EQ(2u, panes.size());
  EXPECT_EQ("0 0 1 client player 1: sign in as p01", panes[0]);
  EXPECT_EQ(0u, panes[1].find("1 ")) << panes[1];
  EXPECT_NE(std::string::npos,
            panes[1].find(" 1 client player 2: sign in as p02"))
      << "the second pane stands right of the first, at the same top: "
      << panes[1];

  game.type(0, "p01");
  ASSERT_TRUE(game.waitfor(0, PlacePrompt)) << game.screen(0);
  game.type(0, "1 1 2 2 3 3");
  ASSERT_TRUE(game.waitfor(0, BombPrompt)) << game.screen(0);
  game.type(1, "p02");
  ASSERT_TRUE(game.waitfor(1, PlacePrompt)) << game.screen(1);
  game.type(1, "5 5 6 6 7 7");
  ASSERT_TRUE(game.waitfor(1, FirstWait)) << game.screen(1);

  game.type(0, "4 4");
  ASSERT_TRUE(game.waitfor(0, Waiting)) << game.screen(0);
  std::string hits = readfile(game.folder, HitFile);
  ASSERT_EQ(100u, hits.size());
  EXPECT_EQ('9', hits[44]) << "player 1's bomb missed at (4, 4)";
  EXPECT_EQ("2", readfile(game.folder, TurnFile));

  game.key(1);
  ASSERT_TRUE(game.waitfor(1, BombPrompt)) << game.screen(1);
  EXPECT_NE(std::string::npos, game.screen(1).find("|x|"))
      << "player 2's Hits board shows player 1's miss";
}

// Any number of players from 1 to 8: that many panes, each a client at its
// iD prompt, in one fresh folder set up for them.
TEST_P(LocalGameSizes, OnePanePerPlayer) {
  const Size &size = GetParam();
  LocalGame game;
  ASSERT_FALSE(game.dir.empty());
  ShellResult result = game.start(std::to_string(size.players));
  ASSERT_EQ(0, result.status) << result.output;
  EXPECT_EQ(ids(size.players), readfile(game.folder, PlayerListFile));
  EXPECT_EQ(std::to_string(size.players),
            readfile(game.folder, PlayerCountFile));

  for (int p = 0; p < size.players; p++)
    ASSERT_TRUE(game.waitfor(p, IdPrompt)) << game.screen(p);
  std::vector<std::string> panes = game.panes();
  ASSERT_EQ(static_cast<std::size_t>(size.players), panes.size());
  bool onerow = true;
  for (int p = 0; p < size.players; p++) {
    std::istringstream fields(panes[static_cast<std::size_t>(p)]);
    int index = -1, left = -1, top = -1;
    std::string command;
    fields >> index >> left >> top >> command;
    EXPECT_EQ(p, index);
    EXPECT_EQ("client", command);
    onerow = onerow && top == 1;
    std::string id =
        ids(size.players).substr(static_cast<std::size_t>(3 * p), 3);
    EXPECT_NE(std::string::npos,
              panes[static_cast<std::size_t>(p)].find("sign in as " + id));
  }
  EXPECT_EQ(size.sidebyside, onerow);
}

INSTANTIATE_TEST_SUITE_P(Players, LocalGameSizes,
                         ::testing::Values(Size{1, true}, Size{3, true},
                                           Size{4, false}, Size{8, false}),
                         [](const ::testing::TestParamInfo<Size> &info) {
                           return std::to_string(info.param.players);
                         });

// A number of players that a game cannot have is refused before anything
// is made: no game folder, no tmux session.
TEST(LocalGame, RefusesABadNumberOfPlayers) {
  for (const char *arguments : {"0", "9", "x", "-1", "02", "2 3"}) {
    LocalGame game;
    ASSERT_FALSE(game.dir.empty());
    ShellResult result = game.start(arguments);
    EXPECT_EQ(2, result.status) << arguments;
    EXPECT_NE(std::string::npos,
              result.output.find("the number of players must be from 1 to 8"))
        << result.output;
    EXPECT_EQ("", runshell("ls '" + game.dir + "'").output) << arguments;
    EXPECT_NE(0, game.tmux("has-session").status) << arguments;
  }
}

// Without tmux the script says so and what to install, and makes nothing.
TEST(LocalGame, SaysSoWhenTmuxIsMissing) {
  LocalGame game;
  ASSERT_FALSE(game.dir.empty());
  ShellResult result = game.start("2", "/nonexistent");
  EXPECT_EQ(1, result.status);
  EXPECT_NE(std::string::npos, result.output.find("tmux is needed"))
      << result.output;
  EXPECT_NE(std::string::npos, result.output.find("apt-get install tmux"));
  EXPECT_EQ("", runshell("ls '" + game.dir + "'").output);
}
