// The gate, the one step of the lock that must be exclusive.
//
// THE GATE. "game.lock.gate" is an empty folder that a copy makes with
// mkdir before it makes the lock or the break file, and removes right
// after: either file is made only by the one copy in the gate. A folder is
// made exclusively on every kind of folder measured, where a file's
// exclusive create is not (assumption 1 in lock.cpp), so the gate is what
// keeps two copies from both making the lock. A copy that finds the gate
// taken waits as for a held lock; a gate older than GateStaleAge was left
// by a copy that stopped in it, and is removed by the next copy that finds
// it (hazard 1 in lock.cpp: two copies in the gate once a stopped one goes
// on).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "journal.h"
#include "layout.h"
#include "lockparts.h"
#include "temporary.h"

GateState takegate(FileProblem &why, long long &busysince) {
  bool existed = false;
  why = FileFine;
  bool made = makegatefolder(GateFolder, existed, &why);
  if (made || !existed) {
    busysince = -1;
    return made ? GateTaken : GateUnmade;
  }
  long long now = leaseclockms();
  if (busysince < 0)
    busysince = now;
  if (now - busysince < EmptyStaleAge * 1000)
    return GateBusy;
  busysince = now;
  FileProblem look = FileFine;
  long age = gatefolderage(GateFolder, &look);
  if (look == FileOdd) {
    why = FileOdd;
    return GateUnmade;
  }
  if (age > GateStaleAge && removegatefolder(GateFolder))
    complain(true, "removed the gate %s of a copy that stopped in it",
             GateFolder);
  return GateBusy;
}

void leavegate() { removegatefolder(GateFolder); }
