// `newgame`: puts the current folder into the starting state of a game.
//
// Exit statuses: 0 when the game is set up; 2 when it is refused (bad
// arguments, a game already in the folder without --force, a game file that
// is not a regular file); 1 when the files could not be written or the game
// lock could not be had. Whenever the status is not 0, no game file has
// changed, but for the one case that the message says (a file that could
// not be put in place after others were).
#include <cstdio>

#include "common.h"
#include "newgame.h"
#include "options.h"

namespace {

// What to run next, on a line of its own under the set-up line: the
// client, by the name it has beside this program (seabattle-client once
// installed).
void sayhowtoplay() {
  char client[128];
  siblingname("client", client, sizeof client);
  std::printf("%s: next, each player runs %s in this folder\n", programname(),
              client);
}

} // namespace

int main(int argc, char **argv) {
  setprogramname(argv[0], "newgame");
  int answered = answerstandard(argc, argv, writehelp);
  if (answered >= 0)
    return answered;
  GameSetup setup;
  char message[512];
  switch (checkarguments(argc, argv, setup, message, sizeof message)) {
  case ArgumentsBad:
    complain(false, "%s\nusage: %s %s", message, programname(), UsageOptions);
    return 2;
  case ArgumentsFine:
    break;
  }

  int status = setupfolder(setup);
  if (status != 0)
    return status;
  std::printf("%s: a game for %d player%s is set up; player %d moves first\n",
              programname(), setup.playerCount,
              setup.playerCount == 1 ? "" : "s", setup.first);
  sayhowtoplay();
  return 0;
}
