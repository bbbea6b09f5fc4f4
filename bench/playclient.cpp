// Plays `client` on pseudo-terminals in a game folder, as players would.
//
// playclient CLIENT DIR game [--strace PREFIX]
//   Sets DIR up for three players (aaa, bbb, ccc; player 1 first) and plays
//   a whole game with three copies: each signs in and places its ships,
//   then they bomb in turn, and a waiting player presses a key when the
//   player before has moved. Player 1 sinks player 2's three ships with its
//   third bomb; the others miss. Runs until every copy has ended. Prints
//   "MOVES CPU_US TURNS_CPU_US PEAK_KB": the bombs dropped; the CPU time
//   that the three copies used together, in microseconds, first in all,
//   then from the moment each had placed its ships (start-up, sign-in and
//   placement left out); and the largest peak resident memory of one copy.
//   With --strace each copy runs under strace, which writes PREFIX.1 to
//   PREFIX.3 (and the CPU figures are strace's).
//
// playclient CLIENT DIR setup
//   Only sets DIR up, as below.
//
// playclient CLIENT DIR wait SECONDS
//   Sets DIR up the same way and starts one copy as player 2, which signs
//   in, places its ships and then waits for its turn, blocked on the key
//   press. Prints "CPU_US WAKEUPS": the CPU time that the waiting copy used
//   over SECONDS of the real clock, in microseconds, and how often it woke
//   up meanwhile.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "benchsupport.h"

namespace {

const char *const Usage = "playclient CLIENT DIR game [--strace PREFIX]\n"
                          "       playclient CLIENT DIR setup\n"
                          "       playclient CLIENT DIR wait SECONDS";

const int StepTimeoutMs = 60000;
const int Players = 3;

struct Player {
  const char *id;
  const char *ships;
  std::vector<std::string> bombs;
};

// Player 1 bombs player 2's ships, the others bomb water.
const Player Game[Players] = {
    {"aaa", "0 0 0 1 0 2\n", {"1 0\n", "1 1\n", "1 2\n"}},
    {"bbb", "1 0 1 1 1 2\n", {"5 5\n", "5 6\n", "5 7\n"}},
    {"ccc", "2 0 2 1 2 2\n", {"6 5\n", "6 6\n", "6 7\n"}}};

void setup(const std::string &dir) {
  std::string ids;
  for (const Player &player : Game)
    ids += player.id;
  setupclientgame("playclient", dir, ids, 1);
}

[[noreturn]] void fail(const std::string &what, const PtySession &session) {
  copyfailed("playclient", what, session);
}

std::unique_ptr<PtySession> start(const std::string &client,
                                  const std::string &dir,
                                  const std::string &wrapper,
                                  const std::string &output) {
  PtyOptions options;
  options.workdir = dir;
  // The game lock judges a holder by the age of its file: real clock.
  options.faketime = false;
  std::string program = client;
  if (wrapper == "--strace") {
    program = StraceProgram;
    options.args = straceargs(output, client);
  }
  return std::unique_ptr<PtySession>(new PtySession(program, options));
}

void join(PtySession &session, const Player &player) {
  joinclient("playclient", session, player.id, player.ships, FirstWait,
             StepTimeoutMs);
}

int playgame(const std::string &client, const std::string &dir,
             const std::string &wrapper, const std::string &prefix) {
  std::unique_ptr<PtySession> copies[Players];
  long long joined = 0;
  for (int i = 0; i < Players; i++) {
    copies[i] =
        start(client, dir, wrapper, prefix + "." + std::to_string(i + 1));
    join(*copies[i], Game[i]);
    joined += cpuus(copies[i]->pid());
  }
  std::size_t next[Players] = {};
  bool ended[Players] = {};
  int moves = 0;
  int left = Players;
  // The turn goes round in player order; a copy that has ended is passed.
  for (int turn = 0; left > 0; turn = (turn + 1) % Players) {
    if (ended[turn])
      continue;
    PtySession &session = *copies[turn];
    // A key press makes a waiting copy look at the turn again; at the
    // bombing prompt a blank is skipped like any blank before an entry.
    session.type(" ");
    int seen = session.waitforany({BombPrompt}, StepTimeoutMs);
    if (seen < 0) {
      if (!session.waitforend(StepTimeoutMs))
        fail("neither a prompt nor an end", session);
      ended[turn] = true;
      left--;
      continue;
    }
    if (next[turn] == Game[turn].bombs.size())
      fail("out of bombs, yet the game goes on", session);
    session.type(Game[turn].bombs[next[turn]++]);
    if (!session.waitfor(Waiting, StepTimeoutMs))
      fail("no wait after a bomb", session);
    moves++;
  }
  long long cpu = 0;
  long peak = 0;
  for (int i = 0; i < Players; i++) {
    int status = copies[i]->wait(StepTimeoutMs);
    if (status != 0) {
      std::fprintf(stderr, "playclient: copy %d ended with status %d\n", i + 1,
                   status);
      return 1;
    }
    cpu += copies[i]->cpuus();
    if (copies[i]->peakkb() > peak)
      peak = copies[i]->peakkb();
  }
  std::printf("%d %lld %lld %ld\n", moves, cpu, cpu - joined, peak);
  return 0;
}

int waitcost(const std::string &client, const std::string &dir, int seconds) {
  std::unique_ptr<PtySession> copy = start(client, dir, "", "");
  join(*copy, Game[1]);
  // The copy shows its wait just before it blocks, and may look at the
  // turn once more first (the line break after the ships' entry counts as
  // a key press); the ten seconds start once it reads the keyboard.
  for (int tries = 0; !readinginput(lookat(copy->pid())); tries++) {
    if (tries == 5000) {
      std::fprintf(stderr, "playclient: the copy never waits for a key\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  long long cpubefore = cpuus(copy->pid());
  long long wakesbefore = lookat(copy->pid()).voluntary;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  long long cpuafter = cpuus(copy->pid());
  long long wakesafter = lookat(copy->pid()).voluntary;
  if (cpubefore < 0 || cpuafter < 0) {
    std::fprintf(stderr, "playclient: the waiting copy has gone\n");
    return 1;
  }
  std::printf("%lld %lld\n", cpuafter - cpubefore, wakesafter - wakesbefore);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4)
    usage(Usage);
  std::string client = argv[1];
  std::string dir = argv[2];
  std::string mode = argv[3];
  if (mode == "game" && (argc == 4 || argc == 6)) {
    std::string wrapper = argc == 6 ? argv[4] : "";
    if (!wrapper.empty() && wrapper != "--strace")
      usage(Usage);
    setup(dir);
    return playgame(client, dir, wrapper, argc == 6 ? argv[5] : "");
  }
  if (mode == "setup" && argc == 4) {
    setup(dir);
    return 0;
  }
  if (mode == "wait" && argc == 5 && std::atoi(argv[4]) > 0) {
    setup(dir);
    return waitcost(client, dir, std::atoi(argv[4]));
  }
  usage(Usage);
}
