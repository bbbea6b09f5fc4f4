// A set-up of the game folder as one call (commitsetup.cpp): its staged
// files put in place under the game lock, whole or not at all.
#pragma once

#include <cstddef>

#include "files.h"
#include "layout.h"

// Room for the name of a file written aside, next to its game file.
const std::size_t StagedNameSize = 4096;

// The files of a set-up written aside (stagegamefile), SetUpFileCount of
// them in the order of setupfilename.
typedef char StagedNames[SetUpFileCount][StagedNameSize];

// Gives up the files written aside but not yet in place, `from` to `to`.
void dropstaged(StagedNames staged, int from, int to);

// Puts the staged files in place under the game lock, in their order, once
// their names are journaled in the lock. `refuse` (given `force`) runs
// first under the lock and returns a status other than 0 when the folder
// holds a game that may not be replaced. Returns the exit status of the
// set-up: 0 when it was made (by this copy, from its journal, or by the
// copy that broke its lock), 1 when it was not or is not whole (said on
// standard error), or refuse's. `lock` gets the fault of a lock that could
// not be had (nothing was put in place then, and the caller tells it).
// The staged files are gone afterwards, but those that a journal left in
// the lock names for the next copy that takes it.
int commitsetup(StagedNames staged, int (*refuse)(bool force), bool force,
                FileFault &lock);
