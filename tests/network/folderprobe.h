// What a kind of folder does with the file calls that the game's lock and
// its writes rely on, measured on one folder seen through two paths that
// stand for two machines: two mounts of one network share, or one local
// folder named twice. Each figure is measured afresh by plain system calls,
// not taken from the game's own file layer, so that the table says what the
// folder does, whatever the game does with it.
#pragma once

#include <string>

struct FolderProbe {
  // Races of one process on each machine to make one name: how many races,
  // and how many had two winners (0 is exclusive).
  int races;
  int createdouble; // open(O_CREAT | O_EXCL)
  int mkdirdouble;  // mkdir
  // rename() over an existing name: the error (0 when it worked); renames
  // over a file that the other machine keeps reading meanwhile: how many,
  // how many were refused, and the reads, and those that found no file.
  int renameovererror;
  int renamesunderread;
  int renamesrefused;
  int renamereads;
  int renamemissing;
  // unlink() of a file that its process has open: the error (0 when it
  // worked), and whether the name was still there (for good) once closed.
  int removeopenerror;
  bool removeopenleft;
  // Files opened, written, closed and removed at once, in a row: how many
  // removals were refused (EBUSY where the close has not reached the
  // server yet: the game tries those again), and how many names (or hidden
  // copies) were left of those whose removal said it was done.
  int closeremoves;
  int closeremoverefused;
  int closeremoveleft;
  // rename() of a file that its process has open: the error (0 worked).
  int renameopenerror;
  // rename() of a directory aside while a file inside it is open.
  int renamedirerror;
  // link() and renameat2(RENAME_NOREPLACE): the error (0 worked).
  int linkerror;
  int noreplaceerror;
  // A write and close on one machine, then an open and read on the other:
  // rounds, and reads that did not see the write (close-to-open).
  int rounds;
  int closeopenstale;
  // One file's number as each machine sees it and as the other sees it
  // after a rename: the same on both, and kept across the rename.
  bool samenumber;
  bool numberkept;
  // How long a change of size made on one machine takes to show in a look
  // (stat) on the other, in ms (-1: not within the time waited).
  long attributedelayms;
  // How long a rewrite of a file's bytes over themselves on one machine
  // (the lease's renewal: its size stays, its time moves) takes to show as
  // a new time of change in a look on the other, in ms (-1: not within
  // the time waited).
  long renewaldelayms;
};

// Measures `one` and `two`, two paths of the same empty folder, where
// `served` is the folder as its server holds it (the same folder again for
// a local one). Leaves the folder empty.
FolderProbe probefolder(const std::string &one, const std::string &two,
                        const std::string &served);

// A table row of a probe, in the form of docs/RELIABILITY.md's table.
std::string proberow(const std::string &kind, const FolderProbe &probe);

// The head of that table.
std::string probehead();
