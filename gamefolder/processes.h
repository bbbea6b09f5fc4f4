// The platform's part of telling processes apart (files_posix.cpp,
// files_windows.cpp); files.cpp judges a named process (processstate) and
// tags temporary names (placetag) with it. Also the one piece of the
// waits for a folder that cannot be reached that the platforms call.
#pragma once

#include <cstddef>
#include <string>

#include "files.h"

// This machine's name, cut to `size` bytes with its terminating zero.
void ownhostname(char *host, std::size_t size);

// This process's place (ProcessIdentity), or "-".
std::string ownplace();

// The state of process `pid` of this process-number space that named
// `started` as its start (the part of its place after the machine part).
// ProcessElsewhere when the system does not tell.
ProcessState processstarted(long pid, const std::string &started);

// Begins a stretch of waits for a game folder that cannot be reached,
// unless one is under way, and says so once (files.cpp).
void shareunreached();
