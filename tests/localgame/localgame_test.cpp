// The one-command local game (scripts/local-game.sh): it sets up a fresh
// game folder and opens one client per player in the panes of a tmux
// session. Each test runs the script against a tmux server of its own and
// plays in the panes the way the players would: it reads a pane's screen,
// waits (with a timeout) for a prompt to show, and types into that pane.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <poll.h>
#include <set>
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
    ShellResult result =
        runshell("cd '" + dir + "' && env -u TMUX " + environment() +
                 " PATH='" + path + "' " + command(arguments));
    learn(result.output);
    return result;
  }

  // What the script is run with: the test's own tmux server, temporary
  // folder and programs.
  std::string environment() {
    return "TMUX_TMPDIR='" + dir + "' TMPDIR='" + dir + "' SEABATTLE_BIN='" +
           programdir() + "'";
  }
  static std::string command(const std::string &arguments) {
    return "/bin/bash '" LOCAL_GAME_SCRIPT "' " + arguments;
  }

  // Takes the game folder and the game's tmux session from what the
  // script said.
  void learn(const std::string &said) {
    folder = after(said, " player(s) in ", "\n");
    session = after(said, "tmux session ", ",");
  }

  static std::string after(const std::string &text, const std::string &mark,
                           const std::string &end) {
    std::size_t at = text.find(mark);
    if (at == std::string::npos)
      return "";
    at += mark.size();
    return text.substr(at, text.find(end, at) - at);
  }

  // A tmux command against this test's server.
  ShellResult tmux(const std::string &command) {
    return runshell("TMUX_TMPDIR='" + dir + "' tmux " + command);
  }

  // A pane of the game's window, by its index.
  std::string pane(int index) {
    return session + ":game." + std::to_string(index);
  }

  // What a pane shows, its wrapped lines joined.
  std::string screenof(const std::string &target) {
    return tmux("capture-pane -p -J -t " + target).output;
  }
  std::string screen(int index) { return screenof(pane(index)); }

  // Waits until pane `pane` shows `text`, fifteen seconds at most. Each
  // text waited for here is one that the pane's screen did not show
  // before the keys that lead to it.
  bool waitfor(int index, const std::string &text, int timeoutms = 15000) {
    return waitforin(pane(index), text, timeoutms);
  }
  bool waitforin(const std::string &target, const std::string &text,
                 int timeoutms = 15000) {
    return waituntil(
        [&] { return screenof(target).find(text) != std::string::npos; },
        timeoutms);
  }

  // Waits until `done` holds, looking every 50 ms, fifteen seconds at most.
  static bool waituntil(const std::function<bool()> &done,
                        int timeoutms = 15000) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    for (;;) {
      if (done())
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      poll(nullptr, 0, 50);
    }
  }

  // The sessions that the server's clients show, one a line.
  std::string clientsessions() {
    return tmux("list-clients -F '#{client_session}'").output;
  }

  // Opens a terminal of `width` columns by `height` lines that runs
  // `command` with TMUX unset, as a terminal window outside tmux would:
  // the pane of a session named "terminal".
  bool openterminal(int width, int height, const std::string &command) {
    return tmux("new-session -d -s terminal -x " + std::to_string(width) +
                " -y " + std::to_string(height) +
                " 'env -u TMUX -u TMUX_PANE " + command + "'")
               .status == 0;
  }

  // Types a line into a pane (`text` holds no single quote).
  void type(int index, const std::string &text) { typein(pane(index), text); }
  void typein(const std::string &target, const std::string &text) {
    tmux("send-keys -t " + target + " -l '" + text + "'");
    tmux("send-keys -t " + target + " Enter");
  }

  // One key press, for a client that waits for its turn.
  void key(int index) { tmux("send-keys -t " + pane(index) + " -l k"); }

  // "index left top command title" for each pane of the game's window.
  std::vector<std::string> panes() {
    return lines(tmux("list-panes -t " + session +
                      ":game -F "
                      "'#{pane_index} #{pane_left} #{pane_top} "
                      "#{pane_current_command} #{pane_title}'")
                     .output);
  }

  std::string dir;
  std::string folder;
  std::string session;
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

// The script started from a shell in the pane of another tmux session, the
// player's own ("home"), in a terminal of `width` columns by `height`
// lines (the home window and its status line).
struct Inside {
  int players;
  int width;
  int height;
  // What the script asks for when it warns ("" when it warns of none):
  // 95 columns for each pane of a row and one between two; 47 lines for
  // each row of panes, one above each for its title, and the status line;
  // where that does not fit, the same for the client's compact screens, 66
  // columns by 21 lines a pane.
  std::string needed;
  bool attached;       // a client shows the home session
  int panecolumns = 0; // the columns of panes laid out (0: not looked at)
};

void PrintTo(const Inside &inside, std::ostream *out) {
  *out << inside.players << " players from a terminal of " << inside.width
       << " columns by " << inside.height << " lines"
       << (inside.attached ? "" : ", no client attached");
}

class LocalGameInside : public ::testing::TestWithParam<Inside> {};

// Everything of the home session that a tmux command without a target
// could change: its options, its window's and pane's, the global ones, and
// its pane's title.
std::string homestate(LocalGame &game) {
  std::string state;
  for (const char *command :
       {"show-options -t home", "show-options -w -t home",
        "show-options -p -t home", "show-options -g", "show-options -gw",
        "display-message -p -t home '#{pane_title}'",
        "display-message -p -t home '#{session_name} #{window_name}'"})
    state += std::string(command) + ":\n" + game.tmux(command).output;
  return state;
}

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
  EXPECT_EQ("0 0 1 client p01: player 1 of 2, sign in as p01", panes[0]);
  EXPECT_EQ(0u, panes[1].find("1 ")) << panes[1];
  EXPECT_NE(std::string::npos,
            panes[1].find(" 1 client p02: player 2 of 2, sign in as p02"))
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
    std::string command, title;
    fields >> index >> left >> top >> command;
    std::getline(fields, title);
    EXPECT_EQ(p, index);
    EXPECT_EQ("client", command);
    onerow = onerow && top == 1;
    std::string id =
        ids(size.players).substr(static_cast<std::size_t>(3 * p), 3);
    EXPECT_EQ(" " + id + ": player " + std::to_string(p + 1) + " of " +
                  std::to_string(size.players) + ", sign in as " + id,
              title)
        << "the iD first, where a narrow pane's border still shows it";
  }
  EXPECT_EQ(size.sidebyside, onerow);
}

INSTANTIATE_TEST_SUITE_P(Players, LocalGameSizes,
                         ::testing::Values(Size{1, true}, Size{3, true},
                                           Size{4, false}, Size{8, false}),
                         [](const ::testing::TestParamInfo<Size> &info) {
                           return std::to_string(info.param.players);
                         });

// Started inside another tmux session, the script makes the game a session
// of that same server, sets its options and titles there, leaves the home
// session's options and its pane's title as they were, and switches the
// player's client to the game. Before it switches, it warns when the home
// terminal is too small to show each pane's screen whole (95 columns by 47
// lines a pane, and the borders between panes), says whether one pane
// alone fits, and waits for Enter so that the warning is read.
// The player's client runs in a terminal of the test's own; with no client
// attached, the switch fails and the script says how to join.
TEST_P(LocalGameInside, LeavesTheHomeSessionAsItWas) {
  const Inside &inside = GetParam();
  LocalGame game;
  ASSERT_FALSE(game.dir.empty());
  ASSERT_EQ(0, game.tmux("new-session -d -s home -n shell -x " +
                         std::to_string(inside.width) + " -y " +
                         std::to_string(inside.height) +
                         " 'env PS1=home$ bash --norc --noprofile'")
                   .status);
  ASSERT_TRUE(game.waitforin("home", "home$")) << game.screenof("home");
  if (inside.attached) {
    ASSERT_TRUE(game.openterminal(inside.width, inside.height,
                                  "tmux attach-session -t home"));
    ASSERT_TRUE(LocalGame::waituntil([&] {
      return game.clientsessions() == "home\n";
    })) << game.clientsessions();
  }
  game.tmux("select-pane -t home -T 'my own title'");
  game.tmux("set-option -t home status-left 'mine'");
  const std::string before = homestate(game);

  game.typein("home", "cd " + game.dir + " && " + game.environment() + " " +
                          LocalGame::command(std::to_string(inside.players)) +
                          "; echo exit status $?");
  const std::string joinhint = "join it with: tmux switch-client -t ";
  if (!inside.needed.empty()) {
    ASSERT_TRUE(game.waitforin("home", "press Enter to join the game"))
        << game.screenof("home");
    std::string warning = game.screenof("home");
    EXPECT_NE(std::string::npos,
              warning.find("this terminal is " + std::to_string(inside.width) +
                           " columns by " + std::to_string(inside.height) +
                           " lines, too small to show each player's screen "
                           "whole: " +
                           inside.needed))
        << warning;
    EXPECT_EQ(std::string::npos, warning.find(joinhint))
        << "the script waits for Enter before it joins";
    game.typein("home", "");
  }
  ASSERT_TRUE(game.waitforin("home", "exit status 0")) << game.screenof("home");
  std::string said = game.screenof("home");
  EXPECT_EQ(!inside.attached, said.find(joinhint) != std::string::npos) << said;
  if (inside.needed.empty()) {
    EXPECT_EQ(std::string::npos, said.find("too small")) << said;
  }
  game.learn(said);
  ASSERT_EQ(0u, game.session.find("seabattle-")) << said;

  std::vector<std::string> panes = game.panes();
  ASSERT_EQ(static_cast<std::size_t>(inside.players), panes.size());
  for (int p = 0; p < inside.players; p++) {
    ASSERT_TRUE(game.waitfor(p, IdPrompt)) << game.screen(p);
    std::string id =
        ids(inside.players).substr(static_cast<std::size_t>(3 * p), 3);
    EXPECT_NE(std::string::npos,
              panes[static_cast<std::size_t>(p)].find(" client " + id + ": "))
        << panes[static_cast<std::size_t>(p)];
  }
  EXPECT_EQ(
      "[" + game.session + "] \n",
      game.tmux("show-options -v -t " + game.session + " status-left").output)
      << "the game's own session got the game's options";
  if (inside.panecolumns > 0) {
    std::set<int> lefts;
    for (const std::string &pane : panes) {
      std::istringstream fields(pane);
      int index = -1, left = -1;
      fields >> index >> left;
      lefts.insert(left);
    }
    EXPECT_EQ(static_cast<std::size_t>(inside.panecolumns), lefts.size());
  }
  EXPECT_EQ(before, homestate(game));
  if (inside.attached) {
    EXPECT_EQ(game.session + "\n", game.clientsessions())
        << "the player's client shows the game";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, LocalGameInside,
    ::testing::Values(
        Inside{2, 80, 24,
               "2 pane(s) side by side and 1 row(s) of "
               "them need 133 columns by 23 lines. One "
               "pane alone (press Ctrl-b z in it) needs "
               "66 columns by 23 lines, and fits.",
               true},
        Inside{2, 191, 49, "", true, 2}, Inside{2, 161, 30, "", true, 2},
        Inside{2, 80, 50, "", true, 1}, Inside{3, 286, 49, "", true, 3},
        Inside{3, 150, 24,
               "3 pane(s) side by side and 1 row(s) of "
               "them need 200 columns by 23 lines. One "
               "pane alone (press Ctrl-b z in it) needs "
               "66 columns by 23 lines, and fits.",
               true},
        Inside{3, 60, 80,
               "3 pane(s) side by side and 1 row(s) of "
               "them need 200 columns by 23 lines. One "
               "pane alone (press Ctrl-b z in it) needs "
               "66 columns by 23 lines, and does not fit "
               "either: enlarge the terminal.",
               true},
        Inside{5, 191, 169, "", false, 2}, Inside{8, 287, 144, "", false, 3},
        Inside{8, 200, 67, "", false, 3},
        Inside{8, 200, 66,
               "3 pane(s) side by side and 3 row(s) of "
               "them need 200 columns by 67 lines",
               false}),
    [](const ::testing::TestParamInfo<Inside> &info) {
      return std::to_string(info.param.players) + "players" +
             std::to_string(info.param.width) + "columns" +
             std::to_string(info.param.height) + "lines" +
             (info.param.attached ? "" : "Detached");
    });

// Started from a terminal outside tmux, 80 columns by 24 lines, the script
// warns that two panes' screens need 133 columns by 23 lines even in their
// compact form, waits for
// Enter, and then attaches that terminal to the game's session.
TEST(LocalGame, FromANarrowTerminalWarnsThenJoins) {
  LocalGame game;
  ASSERT_FALSE(game.dir.empty());
  ASSERT_TRUE(game.openterminal(80, 24,
                                "bash -c \"cd " + game.dir + " && " +
                                    game.environment() + " " +
                                    LocalGame::command("2") + "\""));
  ASSERT_TRUE(game.waitforin("terminal", "press Enter to join the game"))
      << game.screenof("terminal");
  std::string said = game.screenof("terminal");
  EXPECT_NE(std::string::npos,
            said.find("this terminal is 80 columns by 24 lines, too small to "
                      "show each player's screen whole: 2 pane(s) side by "
                      "side and 1 row(s) of them need 133 columns by 23 "
                      "lines"))
      << said;
  game.learn(said);
  ASSERT_EQ(0u, game.session.find("seabattle-")) << said;
  EXPECT_EQ("", game.clientsessions()) << "nothing joins before Enter";

  game.typein("terminal", "");
  EXPECT_TRUE(LocalGame::waituntil([&] {
    return game.clientsessions() == game.session + "\n";
  })) << game.clientsessions();
  ASSERT_TRUE(game.waitfor(0, IdPrompt)) << game.screen(0);
  EXPECT_NE(std::string::npos, game.screenof("terminal").find(IdPrompt))
      << "the terminal shows the game";
}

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
