// The simulated world that simfolder.cpp (the folder, the clocks and the
// process tables as the game-folder layer sees them) and simworld.cpp (the
// scheduler, the copies, the faults and the invariants) share. Only the
// copy that holds the baton, or the scheduler while no copy does, touches
// it.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim.h"

// A file: its bytes, its time of change by the file server's clock, and
// who made it (a process, for the invariants).
struct SimFile {
  std::string data;
  long long changedms;
  bool named; // still has a name in the folder
  int maker;  // the process (SimProcess index) that made it
  int makerhost;
  long long madeat; // the true time it was made
  int opens;        // openings of it that are not closed
  // The name that an sshfs mount gave it when it was removed while open
  // through that mount (the mount's machine's boot), until its last
  // closing there; "" for none.
  std::string hidden;
  std::string hiddenmount;
  // Made under the game lock's name: whoever removes it later, under any
  // name, must have made it or marked it broken.
  bool lock = false;
  // The hidden name stays for good: the removal overtook the last
  // closing through the mount, which was on its way.
  bool hiddenforgood = false;
  // The set-up that the file is a game file of (the SimFile of its
  // game.id), or -1.
  int game = -1;
};

// An opening of a file by a process.
struct SimOpening {
  int file;
  int process;
  bool open;
  bool closing = false; // closed by its copy, the closing on its way
  bool wrote = false;   // written through: its closing can fail
};

// A write that the file server shows but does not hold yet (a write-back
// cache): the copy that made it, the file, where and what, what it wrote
// over and the file's length before it, and when (true milliseconds) the
// cache writes it back on its own. Its sync or its closing makes it held;
// a failed one leaves it never to be (`doomed`). The machine's mount
// dying first loses it.
struct SimUnsent {
  int copy;
  int file;
  long at;
  std::string data;
  std::string before;
  std::size_t oldsize;
  long long due;
  bool doomed;
};

// A machine, or a process-number space of one (a container): its name,
// boot and space, its clock's rate, and its sleep.
struct SimHost {
  std::string name;
  std::string boot;
  std::string space;
  double rate;      // its clocks' ticks per true millisecond
  long long bootat; // the true time it booted
  long long asleepuntil;
  long nextpid;
  // The file numbers that this mount gave names (mountnumbers).
  std::map<std::string, unsigned long long> numbers;
};

// A process of a copy: its number and start on its host, alive or not.
struct SimProcess {
  int host;
  long pid;
  long long start;
  bool alive;
  bool killed;
  int lock; // the last game lock it made (a SimFile), or -1
  // The last game lock it marked broken (a SimFile), or -1: a breaker
  // makes that lock's journal.
  int marked = -1;
  // It cut its own lock's journal away, to put back what its move wrote.
  bool undoing = false;
  // A call of it failed once: it may end leaving its lock or its break
  // file, as a killed one does, for the next copy to break.
  bool faulted = false;
};

// A copy of the client: one run of it, as one process. A copy that is
// killed becomes a husk whose calls all fail and do nothing, so that it
// comes back up through the client's code without changing anything, and
// its player starts a new copy later.
struct SimCopy {
  int index;
  int player; // 1 to the player count
  char id[3];
  int host;
  int process;
  std::thread thread;
  std::condition_variable wake;
  std::mt19937_64 draw; // the player's choices
  long long wakeat;     // the true time it may run next
  bool killed;
  bool ended;            // its thread has finished
  bool done;             // ended for good: the game was over for it
  bool gaveup;           // no free cell for its ships
  const char *call;      // the call it is about to make
  std::string what;      // and on what
  long long zombieclock; // the clock a husk reads
  int game;              // the game.id (a SimFile) it learned, or -1
  int readfile;          // what its last read by name found (-1: nothing)
  // Its closings on their way (openings), each with the number of its
  // calls still to come before it lands.
  std::vector<std::pair<long long, int>> closings;
};

// A name that a rename or a removal through one mount has made missing for
// a moment to the others.
struct SimGap {
  long long until;
  std::string mount;
};

// An empty folder made with mkdir (the lock's gate): when it was made, by
// the file server's clock, and by which process.
struct SimGate {
  long long madems;
  int maker;
};

// The whole world.
struct SimWorld {
  SimSettings settings;
  std::mt19937_64 draw;
  long long now; // true milliseconds
  long long serverjumpms;
  long long diskfulluntil;
  std::vector<SimFile> files;
  std::map<std::string, int> names;
  std::map<std::string, SimGap> gaps;
  std::map<std::string, SimGate> gates;
  long long folderchangedms;
  std::vector<SimOpening> openings;
  std::vector<SimHost> hosts;
  std::vector<SimProcess> processes;
  std::deque<SimCopy> copies;
  std::vector<std::pair<long long, int>> restarts; // when, which copy
  // The baton: the copy that runs (-1: the scheduler).
  std::mutex mutex;
  std::condition_variable schedulerwake;
  int running;
  // What happened.
  SimResult result;
  std::vector<std::string> trace; // a ring of the last steps
  std::size_t traceat;
  bool changed; // a game file may have changed since the last check
  // The step put back what a move of the lock's holder had written, or a
  // mount died and its writes not held yet were lost: the invariants
  // follow the files from there.
  bool refollow = false;
  std::vector<SimUnsent> unsent; // in the order made
  std::string broken;
  int players;
};

extern SimWorld *simworld;

// The copy that runs on this thread (-1: the scheduler).
int &simself();

// Hands the baton to the scheduler before a call of the layer, and waits
// for it back; the copy runs again `delayms` after the call at the
// earliest (a pause). False when this copy has been killed meanwhile: the
// call then does nothing.
bool simstep(const char *call, const std::string &what, long delayms = 0);

// A line of the trace.
void simnote(const std::string &line);

// Records a broken invariant (the first one counts).
void simbreak(const std::string &what);

// The file server's clock now, in milliseconds.
long long simserverms();

// Whether `process` may write `text` at `offset` of the game file `name`:
// it made the game lock now named so and not marked broken, or it is
// breaking a lock, or the change is one of its own journal's, which its
// move makes whole or a breaker makes for it, or one of the journal of the
// lock it marked broken last, which it or the next breaker makes whole.
bool simmaywrite(int process, const std::string &name, long offset,
                 const std::string &text);

// True when the change is one of the journal of the lock that `process`
// marked broken last, made by a copy of the set-up `game` (the SimFile of
// its game.id).
bool simbrokenjournal(int process, const std::string &name, long offset,
                      const std::string &text, int game);

// Shows a name short: the clock part of a temporary name read from the
// real clock is left out, so that traces of one seed are alike.
std::string simshown(const std::string &name);

// After an opening of `file` was closed: an sshfs mount removes the hidden
// name of a file removed while open once no opening through it is left.
void simclosed(int file);

// Lands the copy's closings that were on their way, once the call after
// each has landed: a closing over sshfs reaches the file server after
// close() has returned.
void simlandclosings();

// Writes back the unsent writes whose time has come (FaultWriteBack),
// between any two steps: a cache writes back one file's writes in their
// order, but files in any order.
void simwriteback();

// A copy that ends (killed too) leaves its unsent writes to its machine,
// which writes them back; a machine whose mount dies (its boot) loses
// them, and the files show what the file server held.
void simwritebackall(SimCopy &copy);
void simloseunsent(const std::string &boot);

// Is `name` one of the game files whose contents the invariants follow.
bool simgamefile(const std::string &name);
