// A game folder shared by two "machines" for the tests: one folder served
// by an sshd of its own on 127.0.0.1 and mounted twice with sshfs, by
// tests/network/sshfs-folder.sh. Each mount has its own connection and its
// own caches, as two computers sharing the folder would.
#pragma once

#include <string>

struct SharedFolder {
  std::string machine[2]; // the two mounts: run each machine's programs here
  std::string served;     // the folder itself, as the server holds it
};

// Sets up the shared folder. False when it could not be set up; `failure`
// then holds what the harness said. `nofuse` is set when the reason is
// that this machine cannot mount FUSE file systems at all (no /dev/fuse),
// the one reason to skip rather than fail.
bool startsharedfolder(SharedFolder &folder, std::string &failure,
                       bool &nofuse);

// Unmounts both mounts, stops the sshd and removes everything. True when
// all of it went.
bool stopsharedfolder(const SharedFolder &folder);
