// File operations on a game folder that other players can write to.
//
// Every game file is opened by its bare name in the working directory, and
// only ever as a regular file: a symbolic link, a directory, a FIFO or a
// device in its place is refused, so nothing is written (or waited on)
// anywhere but a regular game file. These are the only places that know the
// platform's file calls.
#pragma once

#include <cstddef>

// What can be wrong with a game file: the file calls below say why a file
// could not be opened, and the readers of the game files (and the game
// lock) add what its contents or a write got wrong.
enum FileProblem {
  FileFine,
  FileGone,       // missing
  FileOdd,        // not a regular file (a link, a folder, a FIFO, a device)
  FileBlocked,    // there, but cannot be opened (permissions, I/O error)
  FileNotWritten, // could not be written
  FileShort,      // shorter than its layout
  FileNoNumber,   // no number where a number belongs
  FileBadNumber,  // a number outside its range
  FileLockHeld    // the game lock could not be had
};

// What went wrong, and with which file.
struct FileFault {
  FileProblem problem;
  const char *file;
};

// Reads at most `size` bytes from the start of `name` into `buffer`.
// Returns the number read, or -1 when the file cannot be opened as a
// regular file (`why` tells why: FileGone, FileOdd or FileBlocked).
long readgamefile(const char *name, char *buffer, std::size_t size,
                  FileProblem *why = nullptr);

// Writes `size` bytes at the start of the regular file `name`, keeping
// whatever follows them, in one write. When `cut` is true the file is then
// cut to `size` bytes. Returns false when nothing or not all was written.
bool overwritegamefile(const char *name, const char *data, std::size_t size,
                       bool cut);

// Replacing a file whole, so that a reader sees either the old file or the
// new one, never a part, in two steps for a caller that replaces several
// files and wants every new file written before any of them takes its
// place. stagegamefile writes `data` to a new temporary file next to
// `name` (with the permissions of `name` when it exists) and puts the
// temporary file's name in `staged`; false when `name` exists and is not a
// regular file, or when writing fails (nothing is left behind then).
// commitgamefile renames the staged file over `name`, refusing (false) when
// `name` has meanwhile become something other than a regular file; a
// staged file that is not committed is removed with removegamefile.
bool stagegamefile(const char *name, const char *data, std::size_t size,
                   char *staged, std::size_t stagedsize);
bool commitgamefile(const char *staged, const char *name);

// True when `name` exists in any form (file, link, directory...).
bool gamefileexists(const char *name);

// Creates `name` only if no file of that name exists (atomic, also on a
// network folder) and writes `data` into it. False when it exists already
// or cannot be created.
bool createexclusive(const char *name, const char *data, std::size_t size);

// Removes `name` if it is there; false on failure.
bool removegamefile(const char *name);

// Seconds since `name` was last modified, measured by the clock of the
// file system that holds it (so clocks of other machines do not matter);
// -1 when it cannot be told.
long gamefileage(const char *name);

// This machine's name and this process's number, to write into a lock.
void processidentity(char *host, std::size_t hostsize, long &pid);

// True when process `pid` runs on this machine (or cannot be told).
bool processalive(long pid);
