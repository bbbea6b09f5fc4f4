// A game folder shared by two "machines" for the tests: one folder served
// on 127.0.0.1 and mounted twice, over sshfs by an sshd of its own
// (tests/network/sshfs-folder.sh) or over SMB by a Samba server of its own
// and smbnetfs (tests/network/smb-folder.sh). Each mount has its own
// connection and its own caches, as two computers sharing the folder would.
#pragma once

#include <string>

struct SharedFolder {
  std::string machine[2]; // the two mounts: run each machine's programs here
  std::string served;     // the folder itself, as the server holds it
  const char *harness;    // the script that set it up, which stops it
};

// How the folder is shared.
enum ShareKind { ShareSshfs, ShareSmb };

// Sets up the shared folder. False when it could not be set up; `failure`
// then holds what the harness said. `nofuse` is set when the reason is
// that this machine cannot mount FUSE file systems at all (no /dev/fuse),
// or, for SMB, that Samba or smbnetfs is not installed: the reasons to
// skip rather than fail. `options`, when given, replaces the mounts'
// options (the harness's SSHFS_OPTIONS or SMBNETFS_OPTIONS).
bool startsharedfolder(SharedFolder &folder, std::string &failure, bool &nofuse,
                       ShareKind kind = ShareSshfs,
                       const char *options = nullptr);

// Unmounts both mounts, stops the server and removes everything. True when
// all of it went.
bool stopsharedfolder(const SharedFolder &folder);
