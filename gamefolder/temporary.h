// Names for the temporary files that the platform's file calls make next
// to a game file (files.cpp, with the platform's part of it).
#pragma once

#include <cstddef>
#include <string>

// The length of the folder part of `name`, up to and with its last
// separator (0 for a bare name). Each platform knows its separators.
std::size_t folderlength(const char *name);

// A name for a temporary file next to `name` that no other copy, on this
// machine or another one sharing the folder, picks at the same moment.
std::string temporaryname(const char *name, long pid);

// The name that the clock probes of a folder stand in for.
const char *const ProbeBase = "folder";

// Who made a temporary file, as its name tells.
struct TemporaryOwner {
  bool tagged;       // the name carries this host's and process-number
                     // space's tag (placetag)
  std::string start; // the maker's start, as its place gave it
};

// The process number in `name` when it is a temporary name that
// temporaryname gave for a file called `base` (in the current folder);
// -1 when it is not. `owner`, when given, gets what the name tells of its
// maker.
long temporaryowner(const char *name, const char *base,
                    TemporaryOwner *owner = nullptr);

// Ends the staging of a new file under the name `temporary`: when it was
// `written` whole and its name fits in `staged`, the name goes there
// (true); otherwise the file is removed, and nothing is left behind (false).
bool finishstaging(const std::string &temporary, bool written, char *staged,
                   std::size_t stagedsize);
