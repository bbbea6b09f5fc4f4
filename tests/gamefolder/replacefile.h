// Replacing a game file whole, as the tests set up and change a folder:
// the two steps of the file calls (stage, then commit) in one.
#pragma once

#include <cstddef>

// Creates `name` holding `data`, or replaces it whole, so that a reader
// sees either the old file or the new one, never a part. Refuses (false)
// when `name` exists and is not a regular file.
bool replacegamefile(const char *name, const char *data, std::size_t size);
