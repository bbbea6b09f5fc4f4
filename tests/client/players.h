// Players at real copies of `client`, each on its own pseudo-terminal, in
// one temporary game folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "folder.h"
#include "ptysession.h"

// Runs each test with a new empty folder of its own.
class GameFolderTest : public ::testing::Test {
protected:
  void SetUp() override { fresh(); }
  void TearDown() override { removefolder(folder); }
  // Puts a new empty folder in the place of the last one.
  void fresh();
  std::string file(const std::string &name) { return readfile(folder, name); }

  std::string folder;
};

// The texts that tell a test where a copy stands.
extern const std::string IdPrompt;
extern const std::string PlacePrompt;
extern const std::string FirstWait;
extern const std::string BombPrompt;
extern const std::string Waiting;
extern const std::string WrongCell;
extern const std::string Retry;
extern const std::string HelpQuestion;
extern const std::string Farewell;
extern const std::string Clear;

// Starts a copy of `client` in `folder`. The copies run on the real clock:
// the game lock judges a holder by the age of its file.
std::unique_ptr<PtySession> startclient(const std::string &folder);

// Runs `newgame` with `arguments` in `folder`; true when it succeeded.
bool newgame(const std::string &folder, const std::string &arguments);

// Signs in as `id` and types the three ships ("r c r c r c"); true when the
// copy then shows its first wait.
bool join(PtySession &player, const std::string &id, const std::string &ships);

// Waits for the bombing prompt, bombs (row, column), and waits for the
// copy to show that it waits for the others.
bool bomb(PtySession &player, int row, int column);

// A key press at the turn wait: the copy looks at the turn again.
void wake(PtySession &player);

// Waits for the copy to end and reads all that it wrote; its exit status.
int finish(PtySession &player);

// "r c\n"
std::string cell(int row, int column);

// The file of a lock held by this test process (alive, so never stale
// while it is young).
void holdlock(const std::string &folder);
void droplock(const std::string &folder);
