// A deterministic simulation of a shared game folder: copies of the client
// on several simulated machines play one game through a simulated folder
// (simfolder.cpp, the game-folder layer's platform part for tests), one
// copy at a time, each handing a baton to a seeded scheduler (simworld.cpp)
// at every call of the layer. The scheduler picks who runs next, injects
// faults and checks the game's invariants after every step; a seed fixes a
// whole run, so a run that breaks an invariant replays exactly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The kinds of fault, each with its own rate.
enum FaultKind {
  FaultStall,        // a copy held up before a call (its effect lands late)
  FaultKill,         // a copy killed at a call, started again later
  FaultSleep,        // a machine sleeps: none of its copies runs
  FaultClockJump,    // the clock that stamps the files jumps
  FaultDiskFull,     // no file can be made or grown for a while
  FaultBusy,         // a removal or rename refused while the file is open
  FaultNotExclusive, // an exclusive create that another machine's wins too
  FaultStrayLock,    // a lock left by another program, its journal not ours
  FaultGap,          // a name renamed or removed on one machine, missing to the
                     // others for a moment (a share)
  FaultLateClose,    // a closing that lands after the copy's next call (sshfs)
  FaultNewGame,      // newgame --force run over the game
  // A call that fails once, with EIO (ENOSPC where it would make or grow a
  // file), its effect not landed, by the kind of call:
  FaultFailRenewal, // a read or write of a game lock through its opening
                    // (the lease's renewal, the journal, a breaker's read)
  FaultFailWrite,   // a write, cut, create or closing of another file
  FaultFailSync,    // a sync (what it was to hold is never held)
  FaultFailOpen,    // an opening by name
  FaultFailLook,    // a look at an open file (fstat)
  FaultFailName,    // a look or a read by name
  FaultWriteBack,   // a write that the file server holds only later (at
                    // its sync or closing, or on its own a moment on)
  FaultMountDies,   // a machine's mount dies with its copies: what the file
                    // server did not hold of their writes is lost
  FaultKindCount
};

// What a run injects: the chance of each fault per step (per million), the
// kinds of folder and machines, and how long faults go on.
struct SimSettings {
  long rate[FaultKindCount];
  long longeststallms; // stalls and sleeps last up to this
  bool mountnumbers;   // file numbers are each mount's own (sshfs)
  bool smb;            // removal and rename of an open file refused
  bool sharednames;    // two machines may have one host name
  long faultseconds;   // simulated seconds with faults, then none
  long endseconds;     // the game must be over this long after
  int players;         // 0: drawn from the seed (2 to 4)
  bool twins;          // a player may play from two copies at once
  bool verbose;        // every step printed
};

// The settings of the bounded runs: every fault that today's protocol is
// built to survive.
SimSettings defaultsettings();

// Names of the fault kinds, for the figures.
extern const char *const FaultNames[FaultKindCount];

// What one run did.
struct SimResult {
  bool passed;
  std::string broken; // the invariant broken, when not passed
  std::string trace;  // the last steps before it
  long long steps;
  long long moves;    // ships placed and bombs dropped
  long long lockings; // game locks made
  long long simulatedms;
  long long faults[FaultKindCount];
  std::uint64_t fingerprint; // of every step, to check a replay
};

// Runs one game from `seed`.
SimResult simulate(std::uint64_t seed, const SimSettings &settings);
