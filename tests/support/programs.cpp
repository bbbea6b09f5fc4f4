/*
 * Starts programs on pseudo-terminals and plays a client's dialogue as a chain of waits and
 * answers: a text has to appear before the reply to it is typed. The constants are the texts
 * waited for, so they must follow the wording of the programs. A session begins with join or
 * rejoin, goes on with bomb, and with wake when a copy should look at the turn, and closes with
 * finish. The lock helpers write and remove a lock file by hand, without a client.
 */
#include "programs.h"

#include <cstdlib>

#include "files.h"

#include <unistd.h>

#include "testfiles.h"

const std::string IdPrompt = "\n\n\t  Enter Your iD :  ";
const std::string WrongId = "\n\n\t Wrong iD entered , Enter again :  ";
const std::string PlacePrompt = "\n\n    Enter the co-ordinates where  you "
                                "want to \n    place ships ( 3 ships of size "
                                "1 each )";
const std::string FirstWait = " Wait for your chance...............";
const std::string BombPrompt = " \n\n\n\n\n\n\n     Please, Enter your choice "
                               "of co-ordinates for bombing  :  ";
const std::string Waiting = "\n\n\t Waiting For others to play...............";
const std::string WrongCell = "\n\n\t You Have entered wrong or invalid "
                              "co-ordinates \n\t (press 10 10 on next input "
                              "for help )";
const std::string Retry = "\n\t Enter another co-ordinates  :  ";
const std::string HelpQuestion =
    "\n\n\n        Do you want to continue and play  (Y/N) :  ";
const std::string Farewell = "\n\n\t It was a pleasure having You play our "
                             "game, Hoping to see you soon !!\n\t (enter y "
                             "to exit)";
const std::string Clear = "\033[H\033[2J";
const std::string SoloPrompt =
    " \n\n     Please, Enter your choice of co-ordinates for bombing  :  ";
const std::string SoloTry = "  condition = ";
const std::string SoloHit = "the xy[l[0]][l[1]] = ";
const std::string GameOver = "\n\n GAME OVER ";
const std::string LockWait =
    std::string("client: waiting for the game lock ") + LockFile + "...";
const std::string LockRemoved = std::string("client: removed the lock ") +
                                LockFile + " of a copy that stopped";

std::unique_ptr<PtySession> startin(const std::string &folder,
                                    const std::string &program,
                                    const std::vector<std::string> &args,
                                    PtyOptions options) {
  // These three settings replace whatever the caller put in `options`; the others reach the
  // session as given.
  options.workdir = folder;
  options.faketime = false;
  options.args = args;
  return std::unique_ptr<PtySession>(
      new PtySession(programpath(program), options));
}

std::unique_ptr<PtySession> startclient(const std::string &folder) {
  return startin(folder, "client");
}

int runnewgame(const std::string &folder, const std::vector<std::string> &args,
               std::string *shown, PtyOptions options) {
  std::unique_ptr<PtySession> run = startin(folder, "newgame", args, options);
  run->waitforend();
  int status = run->wait();
  if (shown)
    *shown = run->output();
  return status;
}

bool join(PtySession &player, const std::string &id, const std::string &ships) {
  if (!player.waitfor(IdPrompt))
    return false;
  player.type(id + "\n");
  if (!player.waitfor(PlacePrompt))
    return false;
  player.type(ships + "\n");
  return player.waitfor(FirstWait);
}

bool rejoin(PtySession &player, const std::string &id) {
  if (!player.waitfor(IdPrompt))
    return false;
  player.type(id + "\n");
  // The order matters: PlacePrompt's absence proves something only once the output has got as far
  // as the line about the ships.
  return player.waitfor(FirstWait) &&
         player.waitfor(" with your three ships\n") &&
         player.output().find(PlacePrompt) == std::string::npos;
}

bool bomb(PtySession &player, int row, int column) {
  // This is the full frame's prompt, with seven line breaks; the compact frame ends with
  // SoloPrompt's two, so a copy drawn in that form does not match.
  if (!player.waitfor(BombPrompt))
    return false;
  player.type(cell(row, column));
  return player.waitfor(Waiting);
}

void wake(PtySession &player) { player.type(" "); }

int finish(PtySession &player, int timeoutms) {
  // The status comes first, within `timeoutms`; the second wait then collects output still on its
  // way, so that output() can be checked whole.
  int status = player.wait(timeoutms);
  player.waitforend(2000);
  return status;
}

std::string cell(int row, int column) {
  return std::to_string(row) + " " + std::to_string(column) + "\n";
}

std::string lockholder(long pid, const std::string &number) {
  const ProcessIdentity &me = processidentity();
  std::string place = me.place;
  // Only the part after the last slash is replaced: "a/b/345" becomes "a/b/1". Without a slash,
  // rfind gives npos, npos + 1 is 0, and the place is just "1".
  if (pid != me.pid)
    place = place.substr(0, place.rfind('/') + 1) + "1";
  return std::string(me.host) + " " + std::to_string(pid) + " " + number + " " +
         place;
}

void holdlock(const std::string &folder) {
  writefile(folder, LockFile, lockholder(getpid(), "test") + "\n");
}

void droplock(const std::string &folder) {
  unlink((folder + "/" + LockFile).c_str());
}

bool elsewherepossible() {
  // Tries it out instead of checking for root: a refusal and a missing unshare both give a status
  // other than 0.
  return std::system("unshare --uts true >/dev/null 2>&1") == 0;
}

// The shell takes the client's path as $0 and `host` as $1, so neither needs quoting inside the
// script. The && keeps the client from starting under the old name when the write fails, and exec
// puts it in the shell's own process, so signals sent there reach the client.
std::unique_ptr<PtySession> startelsewhere(const std::string &folder,
                                           const std::string &host) {
  PtyOptions options;
  options.workdir = folder;
  options.faketime = false;
  // Written into the namespace's own host name as it is, which the
  // hostname command would refuse for a name with a blank.
  options.args = {"--uts",
                  "sh",
                  "-c",
                  "printf '%s' \"$1\" >/proc/sys/kernel/hostname && "
                  "exec \"$0\"",
                  programpath("client"),
                  host};
  return std::unique_ptr<PtySession>(
      new PtySession("/usr/bin/unshare", options));
}
