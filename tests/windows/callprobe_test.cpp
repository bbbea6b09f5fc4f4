// What each kind of game folder does with the Windows build's file calls
// under Wine (docs/RELIABILITY.md, the kinds of folder, holds the rows this
// prints): the probe callprobe.exe run in a local folder, on an sshfs mount
// and on an SMB mount (tests/network/sharedfolder.h). Checks what the
// Windows build relies on there and that the probe leaves the folder empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "sharedfolder.h"
#include "testfiles.h"
#include "wine.h"

namespace {

// Windows's error codes ERROR_FILE_EXISTS and ERROR_ACCESS_DENIED.
const unsigned long FileExists = 80;
const unsigned long AccessDenied = 5;

// The probe's figures, as it prints them.
struct CallProbe {
  unsigned long renameover, renameopen, removeopen;
  int removeopenleft;
  int closeremoves, closeremoverefused, closeremoveleft;
  int deleteonclose, deleteoncloseleft;
  unsigned long createexisting;
};

// Runs the probe in `workdir`; false when it did not end well or printed
// no line of figures.
bool runprobe(const std::string &workdir, CallProbe &probe,
              std::string &shown) {
  std::unique_ptr<PtySession> run = startwindows("callprobe", workdir);
  int status = run->wait(120000);
  run->waitforend(10000);
  shown = run->output() + run->errors();
  return status == 0 &&
         std::sscanf(run->output().c_str(),
                     "renameover=%lu renameopen=%lu removeopen=%lu "
                     "removeopenleft=%d closeremoves=%d "
                     "closeremoverefused=%d closeremoveleft=%d "
                     "deleteonclose=%d deleteoncloseleft=%d "
                     "createexisting=%lu",
                     &probe.renameover, &probe.renameopen, &probe.removeopen,
                     &probe.removeopenleft, &probe.closeremoves,
                     &probe.closeremoverefused, &probe.closeremoveleft,
                     &probe.deleteonclose, &probe.deleteoncloseleft,
                     &probe.createexisting) == 10;
}

std::string outcome(unsigned long error) {
  return error == 0 ? "yes" : "no (" + std::to_string(error) + ")";
}

// A row of the table.
std::string row(const std::string &kind, const CallProbe &p) {
  return "| " + kind + " | " + outcome(p.renameover) + " | " +
         outcome(p.renameopen) + " | " + outcome(p.removeopen) +
         (p.removeopenleft ? ", the name stays" : "") + " | " +
         std::to_string(p.closeremoverefused) + " refused, " +
         std::to_string(p.closeremoveleft) + " left of " +
         std::to_string(p.closeremoves) + " | " +
         std::to_string(p.deleteoncloseleft) + " of " +
         std::to_string(p.deleteonclose) + " | " +
         std::to_string(p.createexisting) + " |\n";
}

const char *const Head =
    "| Folder, Windows build under Wine | MoveFileEx over a name | "
    "MoveFileEx of an open file | DeleteFile of an open file | DeleteFile "
    "just after a close | FILE_FLAG_DELETE_ON_CLOSE: left after the close "
    "| CREATE_NEW of a name that is there: error |\n";

// Probes `workdir` (whose files the server holds in `served`), prints its
// row and checks what the Windows build relies on: a create of a name that
// is there fails as "exists" or as "access denied" (which the build reads
// as taken when the name is in the folder), and, where `renames`, a
// rename over a name works. The probe leaves nothing.
void probeandcheck(const std::string &kind, const std::string &workdir,
                   const std::string &served, bool renames) {
  CallProbe probe = {};
  std::string shown;
  ASSERT_TRUE(runprobe(workdir, probe, shown)) << shown;
  std::printf("%s%s", Head, row(kind, probe).c_str());
  EXPECT_TRUE(probe.createexisting == FileExists ||
              probe.createexisting == AccessDenied)
      << shown;
  if (renames) {
    EXPECT_EQ(0u, probe.renameover) << shown;
  }
  EXPECT_TRUE(listfolder(served).empty());
}

void probeshared(const std::string &kind, ShareKind share, bool renames) {
  SharedFolder shared = {};
  std::string failure;
  bool unavailable = false;
  if (!startsharedfolder(shared, failure, unavailable, share)) {
    if (unavailable)
      GTEST_SKIP() << "this kind of folder cannot be set up here:\n" << failure;
    FAIL() << "the shared folder did not start:\n" << failure;
  }
  probeandcheck(kind, shared.machine[0], shared.served, renames);
  EXPECT_TRUE(stopsharedfolder(shared));
}

} // namespace

TEST(WindowsFolderCalls, Local) {
  std::string folder = makefolder();
  ASSERT_NE("", folder);
  probeandcheck("local (ext4 or tmpfs)", folder, folder, true);
  removefolder(folder);
}

TEST(WindowsFolderCalls, Sshfs) {
  probeshared("sshfs, no caches", ShareSshfs, true);
}

// There Wine renames nothing: it renames a file through an opening of its
// own, and the share refuses to rename a file that is open.
TEST(WindowsFolderCalls, Smb) {
  probeshared("SMB (Samba 4.17, smbnetfs), no kernel caches", ShareSmb, false);
}
