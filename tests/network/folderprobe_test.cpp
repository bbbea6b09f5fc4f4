// The table of what each kind of game folder does with the file calls that
// the game relies on (docs/RELIABILITY.md holds it, from this test's
// output): a local folder, a folder shared over sshfs, and one shared over
// SMB through smbnetfs, with the mount options that a game folder needs and
// with smbnetfs's own caching. Each network folder is mounted twice, as two
// machines; a local folder is named twice. The test checks what every kind
// must give the game's lock and its writes, and prints the whole table.
#include "folderprobe.h"
#include "sharedfolder.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string table;

// Adds the row of one kind of folder's probe, and checks what the game needs
// of every kind: a folder made by mkdir has one winner, a rename replaces a
// name, a read after the writer's close sees the write, and a file whose
// removal just after its close said it was done leaves nothing behind (a
// removal refused there, as SMB refuses one while the close is on its way,
// is tried again by the game).
void checkprobe(const std::string &kind, const FolderProbe &probe) {
  std::string row = proberow(kind, probe);
  table += row;
  std::printf("%s%s", probehead().c_str(), row.c_str());
  EXPECT_EQ(probe.mkdirdouble, 0) << row;
  EXPECT_EQ(probe.renameovererror, 0) << row;
  EXPECT_GT(probe.renamereads, 0) << row;
  EXPECT_EQ(probe.closeopenstale, 0) << row;
  EXPECT_EQ(probe.closeremoveleft, 0) << row;
  EXPECT_GE(probe.attributedelayms, 0) << row;
}

// True while both mounts of a shared folder still answer: a file written on
// one is read back whole on the other. A network client that lost its
// server (smbnetfs, starved on a loaded machine, now and then answers every
// call with EIO from some moment on) fails this.
bool mountsanswer(const SharedFolder &shared) {
  const std::string text = "still there";
  bool answer = writefile(shared.machine[0], "probe.answer", text) &&
                readfile(shared.machine[1], "probe.answer") == text;
  std::remove((shared.machine[0] + "/probe.answer").c_str());
  return answer;
}

// Starts a shared folder of `kind` (with `options` for its mounts, or its
// harness's defaults), probes it and stops it; skips when this machine
// cannot mount one. A probe after which the mounts no longer answer
// measured a client that lost its server, not the kind of folder: it is
// made again, once, on a fresh pair of mounts, and says so.
void probeshared(const std::string &name, ShareKind kind, const char *options) {
  for (int attempt = 1;; attempt++) {
    SharedFolder shared = {};
    std::string failure;
    bool unavailable = false;
    if (!startsharedfolder(shared, failure, unavailable, kind, options)) {
      if (unavailable)
        GTEST_SKIP() << failure;
      FAIL() << "the shared folder did not start:\n" << failure;
    }
    FolderProbe probe =
        probefolder(shared.machine[0], shared.machine[1], shared.served);
    bool answered = mountsanswer(shared);
    EXPECT_TRUE(stopsharedfolder(shared));
    if (!answered && attempt == 1) {
      std::printf("%s: the mounts stopped answering during the probe; "
                  "probed again on fresh mounts\n",
                  name.c_str());
      continue;
    }
    EXPECT_TRUE(answered) << "the mounts stopped answering during the probe "
                             "twice running";
    checkprobe(name, probe);
    return;
  }
}

} // namespace

TEST(FolderProbe, Local) {
  std::string folder = makefolder();
  checkprobe("local (ext4 or tmpfs)", probefolder(folder, folder, folder));
  removefolder(folder);
}

TEST(FolderProbe, Sshfs) {
  probeshared("sshfs, no caches", ShareSshfs, nullptr);
}

TEST(FolderProbe, Smb) {
  probeshared("SMB (Samba 4.17, smbnetfs), no kernel caches", ShareSmb,
              nullptr);
}

TEST(FolderProbe, SmbWithItsOwnCaching) {
  probeshared("SMB (Samba 4.17, smbnetfs), its own defaults", ShareSmb, "");
}

// The whole table, once every kind has been probed.
class PrintTable : public ::testing::Environment {
public:
  void TearDown() override {
    std::printf("\n%s%s\n", probehead().c_str(), table.c_str());
  }
};

const ::testing::Environment *const printer =
    ::testing::AddGlobalTestEnvironment(new PrintTable);
