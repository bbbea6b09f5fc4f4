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
  FileLockHeld,   // the game lock could not be had
  FileBadLayout,  // a number that does not stand where its layout puts it
  // Why a file could not be opened, made or written, when the system tells.
  FileNoSpace,      // the disk (or the user's quota) is full
  FileReadOnlyDisk, // the file system is mounted read-only
  FileNoPermission, // the permissions of the file or the folder forbid it
  FileFolderGone,   // the game folder itself has gone (removed, renamed)
  FileReplaced,     // a new game was set up in the folder meanwhile
  FileShareGone     // the game folder is there but cannot be reached: the
                    // network share that holds it lost its connection (the
                    // server gone, the mount's own process ended), and it
                    // did not come back within ShareGiveUpSeconds
};

// What went wrong, and with which file.
struct FileFault {
  FileProblem problem;
  const char *file;
};

// Every call below that can fail takes an optional `why`, which it sets to
// the cause when the system tells one: FileNoSpace, FileReadOnlyDisk,
// FileNoPermission, FileFolderGone, FileShareGone, and FileGone, FileOdd or
// FileBlocked for a file that cannot be opened; FileNotWritten for a write
// that failed otherwise (a file size limit, an I/O error).
//
// A game folder on a network share that cannot be reached (its connection
// dropped) may come back at any moment: a share mounted to reconnect does.
// So a call by a file's name that fails because the folder cannot be
// reached is made again, a second apart (waitforshare), and fails with
// FileShareGone only once the folder has not been reached for
// ShareGiveUpSeconds. A call through a file held open is not made again:
// the share has dropped whatever was open through it.

// What a look at a file tells without reading it: enough to see whether
// it is still the very file of an earlier look, unchanged.
struct FileStamp {
  unsigned long long id;
  long long size;
  long long changedns;
};

// Reads at most `size` bytes from the start of `name` into `buffer`.
// Returns the number read, or -1 when the file cannot be opened as a
// regular file (`why` tells why). `stamp`, when given, gets the stamp of
// the very file read (stampgamefile).
long readgamefile(const char *name, char *buffer, std::size_t size,
                  FileProblem *why = nullptr, FileStamp *stamp = nullptr);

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
                   char *staged, std::size_t stagedsize,
                   FileProblem *why = nullptr);
bool commitgamefile(const char *staged, const char *name);

// A game file held open, so that one step reads and writes it through one
// opening: on a network folder every opening, look and closing is a round
// trip to the server. A descriptor on POSIX, a handle on Windows; NoFile
// when nothing is open.
typedef long long HeldFile;
const HeldFile NoFile = -1;

// Opens `name` as a regular file and nothing else, for reading, or for
// reading and writing when `write` is true. NoFile when it cannot be
// (`why` tells why: FileGone, FileOdd or FileBlocked).
HeldFile opengamefile(const char *name, bool write, FileProblem *why);

// The length of `name`, a regular file only, by a look at its name
// (stampgamefile: nothing is opened or read, one round trip on a network
// folder); -1 when it is not there or not a regular file (`why` tells
// why). Whether it can be read is found out by its first read.
long long gamefilelength(const char *name, FileProblem *why);

// Reads up to `size` bytes from the start of an open file; returns how
// many (fewer at its end), or -1 when a read failed (an I/O error, a share
// that answers with one): never a file read short for one that is.
long readopenfile(HeldFile file, char *buffer, std::size_t size);

// Writes `size` bytes at offset `at` of an open file, in one write; false
// when not all of them were written.
bool writeopenfile(HeldFile file, long at, const char *data, std::size_t size);

// Closes an open file. False when a write made through it may not have
// reached the file: on a network folder the data may be sent only now.
bool closegamefile(HeldFile file);

// Removes `name`, which `file` holds open, and closes `file`; false when
// the name could not be removed (the file is closed all the same). On a
// network mount (sshfs) a file removed while open is kept under a hidden
// name until its last closing, and a closing reaches the file server only
// after close() has returned: a removal sent just after a close can
// overtake it, and the hidden name is then kept for good. So on POSIX the
// name goes first and the file is closed after, and the hidden name, if
// any, goes at that closing. Where the folder refuses to remove a file that
// is open (SMB), the file is closed first and removed after; that file
// system keeps no hidden names. (On Windows the file is closed first.)
bool removeopengamefile(HeldFile file, const char *name);

// Creates `name` only if no file of that name exists (atomic, also on a
// network folder), writes `data` into it and keeps it open for reading and
// writing. NoFile when it exists already (`existed` true) or cannot be
// made or written (nothing is left behind then; `why` tells why).
HeldFile createheld(const char *name, const char *data, std::size_t size,
                    bool &existed, FileProblem *why = nullptr);

// True when the open file still has its name in the folder (it has not
// been removed) and holds exactly `size` bytes. One look at the open file,
// through the server on a network folder.
bool heldunchanged(HeldFile file, long size);

// Sets the length of an open file; false on failure.
bool cutopenfile(HeldFile file, long size);

// Looks at `name` without opening it, so that no removal of the file by
// another program meets it open (a network folder keeps a file removed
// while open under a hidden name). FileFine with the stamp, FileGone, or
// FileOdd when it is something other than a regular file.
FileProblem stampgamefile(const char *name, FileStamp &stamp);

// True when two looks saw the same file, unchanged.
bool samestamp(const FileStamp &a, const FileStamp &b);

// Gives the regular file `name` the new name `to` in the same folder, in
// one step; false when `name` is not there (or is no regular file) or the
// renaming fails.
bool renamegamefile(const char *name, const char *to);

// Gives the regular file `name`, which `file` holds open, the new name `to`
// in the same folder, in one step, as renamegamefile, but in one try: a
// refusal because an opening of the file stands (SMB) is not tried again
// here, and sets `busy`, so that the caller can look at the name again
// before its next try. Where the folder refuses to rename a file that is
// open, `file` is closed (it is NoFile then), at once once the folder has
// refused that. False when the renaming fails.
bool renameopengamefile(HeldFile &file, const char *name, const char *to,
                        bool &busy);

// Gives the regular file `name` the new name `to` only while no file has
// that name, in one step: a rename that may replace nothing. False when
// `to` exists or the folder offers no such rename (SMB).
bool putbackgamefile(const char *name, const char *to);

// Has the writes made through an open file reach the file, on a network
// folder the file server, before it returns; false when they may not have.
bool syncopenfile(HeldFile file);

// This process's number.
long ownpid();

// True when `name` exists in any form (file, link, directory...).
bool gamefileexists(const char *name);

// True when the folder has the sticky bit (as /tmp) and the file `name`
// belongs to another account, so that this one may neither rename nor
// remove it there. False where the system has no such bit.
bool stickyforbids(const char *name);

// True when the folder's sticky bit keeps this account from replacing the
// files of the game that another account made: the lock of a dead holder
// could never be broken, nor a temporary file put in place. One account
// alone in such a folder plays as in any other.
bool stickyfolderforbids();

// What client and newgame say then, before they end with status 2.
extern const char *const StickyFolderText;

// Where the game folder may be written by its group (a group folder, as
// chmod 2775 makes it), has every file and folder that this process makes
// there writable by that group too, whatever the player's umask: the
// other accounts of the group can then play, break the lock of a holder
// that died and replace the files. FolderGroup then, with the group's
// name in `group` (`size` bytes; its number where it has no name);
// FolderOwnerOnly where the folder is not group-writable; FolderByAccessList
// where the system keeps access otherwise (the Windows build: the access
// list that a folder hands to its files).
enum FolderSharing { FolderGroup, FolderOwnerOnly, FolderByAccessList };
FolderSharing sharewithfoldergroup(char *group, std::size_t size);

// Creates `name` only if no file of that name exists (atomic, also on a
// network folder) and writes `data` into it. False when it exists already
// or cannot be created.
bool createexclusive(const char *name, const char *data, std::size_t size,
                     FileProblem *why = nullptr);

// Removes `name` if it is there; false on failure.
bool removegamefile(const char *name);

// What one try at removing a file by its name did.
enum RemoveTry {
  RemoveDone,   // removed, or not there
  RemoveBusy,   // refused while another opening of the file stands (SMB)
  RemoveRefused // refused for another cause, or the folder not reached
};

// Removes `name` in one try, not made again whatever the answer: for a
// removal that must look at the file by its name again before each try,
// since the name may have changed hands between two tries.
RemoveTry removegamefileonce(const char *name);

// Makes the empty folder `name` only if nothing of that name exists, in one
// step decided by the file server: the one such call that every kind of
// folder measured keeps exclusive (docs/RELIABILITY.md), an SMB share
// mounted through a FUSE client included, which looks a file's name up and
// then makes it, so that two machines can both make the same file. True
// when made; false, with `existed`, when something has the name, or when
// it cannot be made (`why` tells why).
bool makegatefolder(const char *name, bool &existed,
                    FileProblem *why = nullptr);

// Removes the gate folder `name`; true when it is gone, or was not there.
// The game puts nothing in it, but a file browser may (.DS_Store,
// Thumbs.db, desktop.ini, ._NAME): the files and links in it are removed
// first, never what a link names; a folder in it stays, and so does the
// gate then.
bool removegatefolder(const char *name);

// Seconds since the folder `name` was made, by the clock of the file system
// that holds it, as gamefileage (nothing is made or removed in it, so its
// time stays that of its making); -1 when it cannot be told, `why` saying
// FileGone when nothing has the name and FileOdd when it is no folder.
long gatefolderage(const char *name, FileProblem *why = nullptr);

// Seconds since `name` was last modified, measured by the clock of the
// file system that holds it (so clocks of other machines do not matter);
// -1 when it cannot be told.
long gamefileage(const char *name);

// Seconds since an entry was last made or removed in the current folder
// (the folder's own time of change), by the clock of the file system that
// holds it; -1 when it cannot be told.
long folderage();

// The names in the current folder that begin with a dot and end with
// ".tmp", as the temporary files of the calls above are named, each with
// its age in seconds by the file system's clock (-1 when not told); calls
// `found` (a callable taking the name and the age) for each.
void listtemporaries(void (*found)(const char *name, long age, void *context),
                     void *context);

// Removes the temporary files left in the current folder by programs that
// ended before they could remove them (killed while staging a file, or
// while making a clock probe): those named by temporaryname for one of the
// `count` names in `bases` whose process has ended, where the name says
// that it ran on this host in this process-number space, or that are older
// than `oldest` seconds by the file system's clock (which covers a program
// on another machine sharing the folder). Returns how many were removed.
int removeleftovers(const char *const *bases, int count, long oldest);

// True, after a short pause, while a game file found missing (`why` is
// FileGone) is worth another look, the folder being there: over SMB a file
// that another machine renames into place (newgame's set-up) is missing
// for a moment to a reader on another mount. `looks` counts the looks made
// (from 0); after about a fifth of a second of them the file is missing.
bool lookagain(FileProblem why, int &looks);

// Waits a second, saying once per stretch of waiting (`told` is set then)
// that the disk holding the game folder is full: space may be freed at any
// moment, and trying again sooner would only use the processor.
void waitforspace(bool &told);

// How long the file calls try to reach a game folder that cannot be
// reached before they give up.
const long ShareGiveUpSeconds = 30;

// Waits a second for a game folder that cannot be reached, as the file
// calls do before they try again. The first wait of a stretch says so on
// standard error, once; true while the stretch is shorter than
// ShareGiveUpSeconds, false (at once, and at once for every later call
// until the folder is reached) after that.
bool waitforshare();

// The folder answered a file call: a stretch of waits for it is over.
void sharereached();

// True when the game folder cannot be reached just now (one look at the
// folder, no wait): the stretch of waits for it begins then, and is told
// as by waitforshare. For a caller whose file held open failed, to tell a
// share cut off from a file that could not be written.
bool sharecutoff();

// Who a process is, as a lock or a temporary file names its maker. A host
// name and a process number alone do not tell one process from another:
// containers, a Linux system inside Windows, Windows programs under a
// compatibility layer and machines left with a default name share host
// names, each with process numbers of its own, and a number is reused
// after its process ends or the machine restarts. So `place` adds what
// the system tells of where and when the process runs, as "TAG/START":
// TAG (8 hexadecimal digits) stands for the host name and the
// process-number space (on Linux the boot's identity and the space's; on
// Windows the machine's identity), START for the process's start (on
// Linux its start time after the boot; on Windows its creation time). "-"
// when the system tells nothing; then no other process can judge this
// one by its process, only by the age of what it left.
struct ProcessIdentity {
  char host[128];
  long pid;
  char place[128];
};

// This process's identity (computed once).
const ProcessIdentity &processidentity();

// What a look at another process can tell.
enum ProcessState {
  ProcessAlive,    // it runs, in this process-number space
  ProcessGone,     // it ran in this space and has ended (or its number has
                   // been taken by another process since)
  ProcessElsewhere // another machine or space, or not told: only the age
                   // of what it left can tell whether it is gone
};

// The state of the process `pid` that named itself with `host` and `place`
// (`placesize` characters, not terminated), judged by its process only
// when its host name and its place's tag equal this process's.
ProcessState processstate(const char *host, long hostsize, long pid,
                          const char *place, long placesize);

// The tag of this process's place, for the names of temporary files (8
// hexadecimal digits, or 8 dashes when the place is not told).
const char *placetag();

// The clock that a holder's lease is timed by: milliseconds that go on
// while the machine sleeps (a steady clock that stops in a sleep would let
// a laptop that slept in the middle of a move think its lease current).
long long leaseclockms();

// Waits `ms` milliseconds. Every wait of the game-folder layer and the
// lock goes through here and every time it reads is leaseclockms, so
// that a build for tests can run copies on a clock of its own.
void pausems(long ms);
