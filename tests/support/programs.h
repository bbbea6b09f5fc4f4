// The build's programs started as a player starts them, each on a
// pseudo-terminal of its own: copies of `client` in a game folder and the
// moves that a test plays with them, and `newgame` run to its end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ptysession.h"

// The texts that tell a test where a copy of client stands.
extern const std::string IdPrompt;
extern const std::string WrongId;
extern const std::string PlacePrompt;
extern const std::string FirstWait;
extern const std::string BombPrompt;
extern const std::string Waiting;
extern const std::string WrongCell;
extern const std::string Retry;
extern const std::string HelpQuestion;
extern const std::string Farewell;
extern const std::string Clear;
// The texts of solo: its prompt, the computer's trace before each of its
// pauses (a try, a hit), and the end.
extern const std::string SoloPrompt;
extern const std::string SoloTry;
extern const std::string SoloHit;
extern const std::string GameOver;

// What a copy shows while it waits for the game lock, and when it removed
// the lock of a copy that stopped.
extern const std::string LockWait;
extern const std::string LockRemoved;

// Starts `program` (one of the build's programs) with `args` in `folder`.
// Programs of a game folder run on the real clock: the game lock judges a
// holder by the age of its file.
std::unique_ptr<PtySession> startin(const std::string &folder,
                                    const std::string &program,
                                    const std::vector<std::string> &args = {},
                                    PtyOptions options = {});

// Starts a copy of `client` in `folder`.
std::unique_ptr<PtySession> startclient(const std::string &folder);

// True when a copy can run under another host name here (unshare --uts,
// which needs root).
bool elsewherepossible();

// A copy of `client` in `folder` on another machine: under another host
// name (`host`), in a UTS namespace of its own, on the real clock, so that
// its lock is judged by its age as one made elsewhere. Two copies started
// under one `host` are two copies of one machine of that name.
std::unique_ptr<PtySession>
startelsewhere(const std::string &folder,
               const std::string &host = "another-machine");

// Runs newgame with `args` in `folder` to its end; its exit status (-1
// when it did not end). `shown` (when given) receives all it wrote.
int runnewgame(const std::string &folder, const std::vector<std::string> &args,
               std::string *shown = nullptr, PtyOptions options = {});

// Signs in as `id` and types the three ships ("r c r c r c"); true when the
// copy then shows its first wait.
bool join(PtySession &player, const std::string &id, const std::string &ships);

// Signs in as `id`, a player whose three ships are on the map; true when
// the copy asks for no ships, shows its first wait and says that it
// rejoined with them.
bool rejoin(PtySession &player, const std::string &id);

// Waits for the bombing prompt, bombs (row, column), and waits for the
// copy to show that it waits for the others.
bool bomb(PtySession &player, int row, int column);

// A key press at the turn wait: the copy looks at the turn again.
void wake(PtySession &player);

// Waits for the program to end and reads all that it wrote; its exit
// status (-1 when it did not end in time and was killed).
int finish(PtySession &player, int timeoutms = 10000);

// "r c\n"
std::string cell(int row, int column);

// The first line of a game lock made by process `pid` of this machine's
// process-number space, as its copy writes it (without the line end): the
// host name, the number, `number` and its place, this process's own when
// `pid` is this process, and that of a process that has ended otherwise.
std::string lockholder(long pid, const std::string &number);

// The file of a lock held by this test process (alive, so never stale
// while it is young).
void holdlock(const std::string &folder);
void droplock(const std::string &folder);
