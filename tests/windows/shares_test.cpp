// The Windows build under Wine on a folder that two machines share: over
// SMB, a Samba server of the test's own on 127.0.0.1 and two smbnetfs
// mounts of its share (tests/network/smb-folder.sh), where no open file can
// be renamed or removed, Wine renames a file only through an opening of it,
// and its removal of a file at a closing is not told when it fails
// (docs/RELIABILITY.md, the kinds of folder); and over sshfs, where every
// call works (tests/network/sshfs-folder.sh). newgame, newgame --force and
// a game of two copies, one on each machine, and after each step nothing of
// the programs' own (lock, breaking mark, staged file, clock probe) left in
// the folder as the server holds it.
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

#include "programs.h"
#include "sharedfolder.h"
#include "testfiles.h"
#include "wine.h"

namespace {

const int Wait = 60000;

// The names in `folder` that a game folder does not keep. A removal made
// on a mount reaches the server a moment after its call has returned:
// waits five seconds at most for the folder to hold none of them.
std::string leftover(const std::string &folder) {
  std::string left;
  for (int waited = 0; waited <= 5000; waited += 10) {
    left.clear();
    for (const std::string &name : listfolder(folder))
      if (!gamefoldername(name))
        left += name + " ";
    if (left.empty())
      break;
    poll(nullptr, 0, 10);
  }
  return left;
}

struct Outcome {
  int status = -1;
  std::string errors;
  FolderState folder;
};

// newgame of either build with `args` in `workdir`; `folder` is where its
// files are read back (the served folder for a mount).
Outcome newgame(bool windows, const std::string &workdir,
                const std::string &folder,
                const std::vector<std::string> &args) {
  std::unique_ptr<PtySession> run = windows
                                        ? startwindows("newgame", workdir, args)
                                        : startposix("newgame", workdir, args);
  Outcome outcome;
  outcome.status = run->wait(Wait);
  run->waitforend(10000);
  outcome.errors = run->errors();
  outcome.folder = comparablefolder(folder);
  return outcome;
}

// What the POSIX newgame makes of `args` in a local folder of its own,
// over a game of `over` when it is not empty.
FolderState posixsetup(const std::vector<std::string> &args,
                       const std::vector<std::string> &over = {}) {
  std::string folder = makefolder();
  if (folder.empty())
    return FolderState();
  if (!over.empty())
    setupgame(folder, over);
  FolderState state = newgame(false, folder, folder, args).folder;
  removefolder(folder);
  return state;
}

// One step of the game: copy `player` gets `typed`, then shows `shown`. A
// blank typed at the turn wait is a key press there.
struct Step {
  int player;
  std::string typed;
  std::string shown;
};

} // namespace

// newgame.exe on one machine, newgame.exe --force over it on the other, and
// a game of two client.exe, one on each machine, played to its end: each
// set-up ends with status 0 and leaves the files that the POSIX newgame
// makes, byte for byte (the identity drawn anew); the game's bombs land on
// the server's map; and no step leaves anything else in the folder.
class WindowsOnShare : public ::testing::TestWithParam<ShareKind> {};

TEST_P(WindowsOnShare, SetUpsAndAGameLeaveOnlyTheGame) {
  SharedFolder shared;
  std::string failure;
  bool unavailable = false;
  if (!startsharedfolder(shared, failure, unavailable, GetParam())) {
    if (unavailable)
      GTEST_SKIP() << "no such shared folder on this machine ("
                   << (GetParam() == ShareSmb ? "Samba, smbnetfs and /dev/fuse"
                                              : "an sshd, sshfs and /dev/fuse")
                   << " are needed):\n"
                   << failure;
    FAIL() << "the shared folder did not start:\n" << failure;
  }

  Outcome first =
      newgame(true, shared.machine[0], shared.served, {"abc", "xyz"});
  EXPECT_EQ(0, first.status) << first.errors;
  EXPECT_EQ("", first.errors);
  EXPECT_EQ(posixsetup({"abc", "xyz"}), first.folder);
  EXPECT_EQ("", leftover(shared.served));
  std::string identity = readfile(shared.served, GameIdFile);
  EXPECT_TRUE(identityform(identity)) << identity;

  Outcome again = newgame(true, shared.machine[1], shared.served,
                          {"--force", "abc", "xyz"});
  EXPECT_EQ(0, again.status) << again.errors;
  EXPECT_EQ(posixsetup({"--force", "abc", "xyz"}, {"abc", "xyz"}),
            again.folder);
  EXPECT_EQ("", leftover(shared.served));
  EXPECT_NE(identity, readfile(shared.served, GameIdFile));

  // A lock left a minute ago by a copy on a machine that is gone: the
  // first copy's sign-in breaks it, though the folder renames nothing that
  // is open.
  writefile(shared.served, LockFile, "elsewhere 4242 1-1 -\n");
  settimeback(shared.served + "/" + LockFile, 60);
  // abc (player 1) on the first machine sinks the three ships of xyz
  // (player 2) on the second, who misses twice in between.
  std::unique_ptr<PtySession> copies[2] = {
      startwindows("client", shared.machine[0]),
      startwindows("client", shared.machine[1])};
  const std::vector<Step> steps = {
      {0, "", IdPrompt},
      {0, "abc\n", PlacePrompt},
      {0, "0 0 0 1 0 2\n", FirstWait},
      {1, "", IdPrompt},
      {1, "xyz\n", PlacePrompt},
      {1, "9 7 9 8 9 9\n", FirstWait},
      {0, "", BombPrompt},
      {0, "9 7\n", Waiting},
      {1, " ", BombPrompt},
      {1, "5 5\n", Waiting},
      {0, " ", BombPrompt},
      {0, "9 8\n", Waiting},
      {1, " ", BombPrompt},
      {1, "5 6\n", Waiting},
      {0, " ", BombPrompt},
      {0, "9 9\n", Waiting},
  };
  bool going = true;
  for (std::size_t i = 0; going && i < steps.size(); i++) {
    const Step &step = steps[i];
    copies[step.player]->type(step.typed);
    going = copies[step.player]->waitfor(step.shown, Wait);
    EXPECT_TRUE(going) << "step " << i << " [" << step.typed << "]:\n"
                       << windowstext(copies[step.player]->output());
    if (going && i == 1) {
      EXPECT_NE(std::string::npos,
                copies[0]->errors().find("removed the lock game.lock of a "
                                         "copy that stopped (elsewhere "
                                         "4242 1-1)"))
          << copies[0]->errors();
    }
    // Both have signed in and placed: the copies wait, and hold nothing.
    if (going && i == 5) {
      EXPECT_EQ("", leftover(shared.served));
    }
  }
  // Player 1's copy ends at the end of the game; player 2's, at a look after
  // the last bomb or at the end of its input.
  EXPECT_EQ(0, copies[0]->wait(Wait)) << windowstext(copies[0]->output());
  copies[0]->waitforend(10000);
  EXPECT_NE(std::string::npos,
            copies[0]->errors().find("the game is over: player 2 (xyz) is out"))
      << copies[0]->errors();
  copies[1]->sendeof();
  int status = copies[1]->wait(Wait);
  copies[1]->waitforend(10000);
  EXPECT_TRUE(status == 0 || status == 1) << status << copies[1]->errors();
  EXPECT_EQ(std::string(55, '0') + "99" + std::string(40, '0') + "222",
            readfile(shared.served, HitFile));
  EXPECT_EQ("", leftover(shared.served));

  EXPECT_TRUE(stopsharedfolder(shared));
}

INSTANTIATE_TEST_SUITE_P(Shares, WindowsOnShare,
                         ::testing::Values(ShareSmb, ShareSshfs),
                         [](const ::testing::TestParamInfo<ShareKind> &info) {
                           return std::string(info.param == ShareSmb ? "Smb"
                                                                     : "Sshfs");
                         });
