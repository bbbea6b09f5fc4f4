// Plays `client` in a game folder shared by two machines, as two players
// would, and times the steps of player 1: its start, its sign-in, the
// placement of its ships, a look that finds its turn, a move, and a look
// that finds another player's turn. Made for a folder on a network file
// system (bench/network.sh mounts one behind a delaying relay), where every
// file-system call is a round trip.
//
// playnetwork CLIENT FOLDER1 FOLDER2 [--moves N] [--looks N]
//             [--strace LOG STEPS]
//   FOLDER1 and FOLDER2 are the one game folder as the two machines see it.
//   The game is set up for two players (aaa, bbb; player 2 first, so that
//   player 1 signs in and places its ships while it is not its turn).
//   Copy 1 plays on FOLDER1, copy 2 on FOLDER2. After both have placed
//   their ships, each round is: copy 2 bombs; copy 1 presses a key and gets
//   its turn, bombs, and presses a key N times more while it is copy 2's
//   turn. Every bomb falls on water, so the game never ends; at the end
//   both terminals are closed.
//
//   Prints one line of medians in milliseconds:
//     "START SIGNIN PLACEMENT LOOKMINE MOVE LOOK"
//   START    from the program's start to the iD prompt
//   SIGNIN   from the Enter after the iD to the placement prompt
//   PLACEMENT from the Enter after the three cells to the first wait screen
//   LOOKMINE from a key press at the wait to the bombing prompt
//   MOVE     from the Enter after the cell to the waiting screen
//   LOOK     from a key press at the wait, when it is not the player's
//            turn, to the moment the copy waits for a key again
//
//   With --strace, copy 1 runs under strace, which writes LOG; then the
//   file-system calls of each step are written to STEPS, each under a line
//   "== STEP", with the time each call took, and one line per step goes to
//   standard output after the medians:
//     "STEP CALLS MS NAME=COUNT..."
//   the calls on the game folder, the milliseconds spent in them, and their
//   count by system call. strace adds a little to the times of the calls.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "benchsupport.h"
#include "gameid.h"
#include "layout.h"
#include "ptysession.h"

namespace {

const char *const Usage = "playnetwork CLIENT FOLDER1 FOLDER2 [--moves N] "
                          "[--looks N] [--strace LOG STEPS]";

// Generous: at a round trip of 50 ms a step takes seconds.
const int StepTimeoutMs = 120000;

struct Settings {
  std::string client;
  std::string folder[2];
  int moves = 3;
  int looks = 2;
  std::string stracelog;
  std::string stepsfile;
};

struct Player {
  const char *id;
  const char *ships;
  int bombrow; // its bombs go along this row (and the next), all water
};

const Player Players[2] = {{"aaa", "0 0 0 1 0 2\n", 5},
                           {"bbb", "1 0 1 1 1 2\n", 7}};

std::string bomb(const Player &player, int move) {
  return std::to_string(player.bombrow + move / 10) + " " +
         std::to_string(move % 10) + "\n";
}

[[noreturn]] void fail(const std::string &what, const PtySession &session) {
  copyfailed("playnetwork", what, session);
}

// A fresh game, player 2 first, with the identity and the record of the
// bombs that newgame writes beside the five files (every copy reads the
// identity at sign-in and again before each step, and the turn from the
// record); a game lock left by an earlier run would only hold it up.
void setup(const std::string &folder) {
  unlink((folder + "/" + LockFile).c_str());
  unlink((folder + "/game.lock.break").c_str());
  setupclientgame("playnetwork", folder, "aaabbb", 2);
  char id[GameIdSize];
  newgameid(id);
  writefile(folder, GameIdFile, std::string(id, GameIdSize));
  char record[RecordsSize];
  recordstart(record);
  writefile(folder, MovesFile, std::string(record, RecordsSize));
}

std::unique_ptr<PtySession> start(const Settings &settings, int copy,
                                  bool traced) {
  PtyOptions options;
  options.workdir = settings.folder[copy];
  // The game lock judges a holder by the age of its file: real clock.
  options.faketime = false;
  std::string program = settings.client;
  if (traced) {
    program = StraceProgram;
    options.args = {"-f",           "-tt", "-T",
                    "-y",           "-qq", "-s",
                    "64",           "-o",  settings.stracelog,
                    settings.client};
  }
  return std::unique_ptr<PtySession>(new PtySession(program, options));
}

// The process of the client itself: the session's own, or strace's child
// once it runs the client (strace starts other children of its own first).
pid_t clientpid(const PtySession &session, const std::string &client,
                bool traced) {
  if (!traced)
    return session.pid();
  for (int tries = 0; tries < 10000; tries++) {
    for (pid_t child : childrenof(session.pid()))
      if (programof(child) == client)
        return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "playnetwork: strace started no client\n");
  std::exit(1);
}

// Types `text` and returns the milliseconds until `reply` shows.
double timed(PtySession &session, const std::string &text,
             const std::string &reply, const char *step) {
  long long before = steadyus();
  session.type(text);
  if (!session.waitfor(reply, StepTimeoutMs))
    fail(std::string("no answer to ") + step, session);
  return static_cast<double>(steadyus() - before) / 1000.0;
}

// Read calls that a process has made so far (/proc/PID/io), or -1.
long long readcalls(pid_t pid) { return lookat(pid).readcalls; }

// Presses a key at the wait while it is another player's turn and returns
// the milliseconds until the copy waits for a key again. That look shows
// nothing, so its end is seen in /proc: the copy has read the key and at
// least one game file (two more read calls at least), and sits in a read of
// its standard input again.
double timedlook(PtySession &session, pid_t pid) {
  long long reads = readcalls(pid);
  if (reads < 0)
    fail("no count of read calls in /proc for " + std::to_string(pid), session);
  long long before = steadyus();
  session.type(" ");
  for (;;) {
    if (kill(pid, 0) != 0)
      fail("the copy ended at a look", session);
    long long now = readcalls(pid);
    if (now >= reads + 2 && readinginput(lookat(pid)))
      return static_cast<double>(steadyus() - before) / 1000.0;
    if (steadyus() - before > StepTimeoutMs * 1000LL)
      fail("a look that never ended", session);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The steps of copy 1 in the order they happen; a read of standard input
// ends each (the trace is cut there).
std::vector<std::string> stepnames(const Settings &settings) {
  std::vector<std::string> names = {"start", "signin", "placement"};
  for (int move = 0; move < settings.moves; move++) {
    names.push_back("lookmine");
    names.push_back("move");
    for (int look = 0; look < settings.looks; look++)
      names.push_back("look");
  }
  return names;
}

struct Step {
  std::string name;
  std::vector<std::string> calls;
  std::map<std::string, int> counts;
  double ms = 0;
};

// True for a call of the trace on the game folder: one on a descriptor
// that strace shows open on a file of the folder or on the folder, one
// relative to the working directory (the folder), or a call on a path that
// names its file by a bare name, as the copy names every game file (the
// lock's gate, a folder made and removed by name, too).
bool onfolder(const std::string &call, const std::string &folder) {
  if (call.find("<" + folder + "/") != std::string::npos)
    return true;
  // A descriptor open on the folder itself (a listing of it), which strace
  // shows as its number before the folder's path.
  const std::string itself = "<" + folder + ">";
  for (std::size_t at = call.find(itself); at != std::string::npos;
       at = call.find(itself, at + 1))
    if (at > 0 && call[at - 1] >= '0' && call[at - 1] <= '9')
      return true;
  const std::string here = "(AT_FDCWD<" + folder + ">, \"";
  std::size_t at = call.find(here);
  if (at != std::string::npos)
    return call.compare(at + here.size(), 1, "/") != 0;
  static const char *const pathcalls[] = {
      "open(",   "stat(",  "lstat(", "access(", "unlink(",
      "rename(", "chmod(", "mkdir(", "rmdir(",  "truncate("};
  for (const char *name : pathcalls)
    if (call.rfind(std::string(name) + "\"", 0) == 0)
      return call[std::strlen(name) + 1] != '/';
  return false;
}

// Cuts the trace of copy 1 into its steps.
std::vector<Step> readtrace(const Settings &settings) {
  std::vector<std::string> names = stepnames(settings);
  std::vector<Step> steps(1);
  steps[0].name = names[0];
  std::ifstream log(settings.stracelog);
  std::string line;
  while (std::getline(log, line)) {
    // "PID HH:MM:SS.UUUUUU call(arguments) = result <seconds>"
    std::istringstream fields(line);
    std::string pid, clock;
    fields >> pid >> clock;
    std::string call;
    std::getline(fields, call);
    call.erase(0, call.find_first_not_of(' '));
    bool keyboard = call.rfind("read(0<", 0) == 0 &&
                    call.find(") = 0 <") == std::string::npos;
    if (onfolder(call, settings.folder[0])) {
      Step &step = steps.back();
      std::string name = call.substr(0, call.find('('));
      step.calls.push_back(call);
      step.counts[name]++;
      std::size_t took = call.rfind('<');
      if (took != std::string::npos)
        step.ms += std::atof(call.c_str() + took + 1) * 1000.0;
    }
    if (keyboard && call.find(" = ") != std::string::npos &&
        steps.size() < names.size()) {
      steps.emplace_back();
      steps.back().name = names[steps.size() - 1];
    }
  }
  return steps;
}

void reporttrace(const Settings &settings) {
  std::vector<Step> steps = readtrace(settings);
  std::ofstream out(settings.stepsfile);
  for (const Step &step : steps) {
    out << "== " << step.name << "\n";
    for (const std::string &call : step.calls)
      out << call << "\n";
    std::printf("%s %zu %.1f", step.name.c_str(), step.calls.size(), step.ms);
    for (const auto &count : step.counts)
      std::printf(" %s=%d", count.first.c_str(), count.second);
    std::printf("\n");
  }
}

int play(const Settings &settings) {
  bool traced = !settings.stracelog.empty();
  setup(settings.folder[0]);
  std::vector<double> lookmine, moves, looks;

  std::unique_ptr<PtySession> first = start(settings, 0, traced);
  pid_t pid = clientpid(*first, settings.client, traced);
  long long started = steadyus();
  if (!first->waitfor(IdPrompt, StepTimeoutMs))
    fail("no iD prompt", *first);
  double startms = static_cast<double>(steadyus() - started) / 1000.0;
  double signinms = timed(*first, "aaa\n", PlacePrompt, "the iD");
  double placems = timed(*first, Players[0].ships, FirstWait, "the ships");

  std::unique_ptr<PtySession> second = start(settings, 1, false);
  joinclient("playnetwork", *second, Players[1].id, Players[1].ships,
             BombPrompt, StepTimeoutMs);

  for (int move = 0; move < settings.moves; move++) {
    second->type(bomb(Players[1], move));
    if (!second->waitfor(Waiting, StepTimeoutMs))
      fail("no wait after a bomb of player 2", *second);
    lookmine.push_back(timed(*first, " ", BombPrompt, "a key at the wait"));
    moves.push_back(timed(*first, bomb(Players[0], move), Waiting, "a bomb"));
    for (int look = 0; look < settings.looks; look++)
      looks.push_back(timedlook(*first, pid));
    second->type(" ");
    if (!second->waitfor(BombPrompt, StepTimeoutMs))
      fail("no turn for player 2", *second);
  }
  // A closed terminal ends a copy wherever it waits, at the key wait too,
  // where the end-of-input key would count as a key press.
  first->hangup();
  second->hangup();
  if (first->wait(StepTimeoutMs) < 0 || second->wait(StepTimeoutMs) < 0) {
    std::fprintf(stderr, "playnetwork: a copy did not end with its terminal\n");
    return 1;
  }
  std::printf("%.1f %.1f %.1f %.1f %.1f %.1f\n", startms, signinms, placems,
              median(lookmine), median(moves), median(looks));
  if (traced)
    reporttrace(settings);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4)
    usage(Usage);
  Settings settings;
  // The copies run in the game folder: the program's path must not depend
  // on where this one runs.
  char *client = realpath(argv[1], nullptr);
  if (!client) {
    std::perror(argv[1]);
    return 2;
  }
  settings.client = client;
  std::free(client);
  settings.folder[0] = argv[2];
  settings.folder[1] = argv[3];
  for (int i = 4; i < argc; i++) {
    std::string option = argv[i];
    if (option == "--moves" && i + 1 < argc)
      settings.moves = std::atoi(argv[++i]);
    else if (option == "--looks" && i + 1 < argc)
      settings.looks = std::atoi(argv[++i]);
    else if (option == "--strace" && i + 2 < argc) {
      settings.stracelog = argv[++i];
      settings.stepsfile = argv[++i];
    } else
      usage(Usage);
  }
  if (settings.moves < 1 || settings.moves > 20 || settings.looks < 1)
    usage(Usage);
  return play(settings);
}
