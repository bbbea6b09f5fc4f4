/*
 * Puts data under a game file's name only once staging it has succeeded.
 */
#include "replacefile.h"

#include "files.h"

bool replacegamefile(const char *name, const char *data, std::size_t size) {
  char staged[4096];
  if (!stagegamefile(name, data, size, staged, sizeof staged))
    return false;
  if (commitgamefile(staged, name))
    return true;
  // Without this, a failed commit could leave the staged file behind.
  removegamefile(staged);
  return false;
}
