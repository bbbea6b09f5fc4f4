// Runs a program on a pseudo-terminal, the way a player at a terminal runs
// it: the test reads what the program shows, waits for a text to appear
// (with a timeout, never a sleep) and types answers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct PtyOptions {
  std::string workdir; // "" keeps the test's own directory
  // Extra NAME=value entries; each takes the place of an entry of the same
  // name (TERM=xterm and LANG=C.UTF-8 are set unless replaced).
  std::vector<std::string> env;
  bool faketime = true; // run under libfaketime, one second per call
  std::string faketimestart = "@2026-01-01 00:00:00";
  // Standard input, output and error as pipes instead of a terminal, as
  // when a program's input and output are redirected. Standard error is
  // then read apart from the output (errors()).
  bool pipes = false;
  // The program writes "\r\n" line ends (Windows text mode): output() and
  // errors() show each as "\n"; rawoutput() keeps every byte as written.
  bool crlf = false;
  std::vector<std::string> args; // the arguments after the program's name
  // The terminal's size, as a window of that many lines and columns; by
  // default room for the tallest and the widest screen of every program.
  int lines = 60;
  int columns = 160;
  // The largest file the program may write, in bytes, with SIGXFSZ ignored
  // so that a write past it fails instead of killing the program; -1 for
  // no limit.
  long long filesizelimit = -1;
  // Run without the superuser's power to write past file permissions, so
  // that a read-only folder is read-only to the program even under root.
  bool nooverride = false;
  // Followed from its start, as follow() does, so that killatchange can
  // stop it anywhere in its own progress.
  bool followed = false;
  // Run on its true clocks, with every reading of a clock a system call
  // (bin/fakeclock --sleepable), so that moveclocks can later make it
  // sleep; takes the place of faketime.
  bool sleepable = false;
};

// A write into a file, as the follower sees it before it is made: the
// file's name (its last part), where (-1: at the file's position) and how
// many bytes.
struct FollowedWrite {
  std::string file;
  long long offset;
  std::size_t size;
};

class PtySession {
public:
  PtySession(const std::string &program, const PtyOptions &options = {});
  ~PtySession();
  PtySession(const PtySession &) = delete;
  PtySession &operator=(const PtySession &) = delete;

  // Reads output until `text` occurs after the read mark; the mark then
  // moves past it. False when the time runs out or the program has ended.
  bool waitfor(const std::string &text, int timeoutms = 10000);

  // Reads until one of `texts` occurs after the read mark and returns the
  // index of the one that occurs first; the mark moves past it. -1 when the
  // time runs out or the program has ended first.
  int waitforany(const std::vector<std::string> &texts, int timeoutms = 10000);

  // Reads until the program's output ends (it exited or closed the terminal).
  bool waitforend(int timeoutms = 10000);

  // Reads until no output has come for `quietms`. False when the time runs
  // out first or the program has ended.
  bool waitquiet(int quietms, int timeoutms = 10000);

  // Types `text` (as if on the keyboard).
  void type(const std::string &text);

  // Gives the terminal a new size, as when its window is resized: the
  // terminal tells the program by SIGWINCH. False with pipes, or when the
  // size cannot be set.
  bool resize(int lines, int columns);

  // Closes the terminal's writing side (with pipes, the input pipe): the
  // program sees the end of input.
  void sendeof();

  // Closes the terminal itself, as when the window is closed: the program
  // gets a hang-up. Nothing can be read or typed afterwards.
  void hangup();

  // Waits for the program to exit and returns its exit status, or -1 on a
  // timeout (the program is then killed), or 128 + signal number. Once it
  // has been waited for, a wait returns the same at once.
  int wait(int timeoutms = 10000);

  // After wait: the CPU time (user and system) that the program used, in
  // microseconds, and its peak resident memory in kilobytes.
  long long cpuus() const { return cpu; }
  long peakkb() const { return peak; }

  // Everything the program has written so far, and the part after the mark.
  const std::string &output() const { return all; }
  const std::string &rawoutput() const { return raw; }
  // With pipes: what the program wrote on standard error so far; after
  // wait(), all of it.
  const std::string &errors();
  // With pipes: reads standard error until `text` occurs in it. False when
  // the time runs out or the program has closed it first.
  bool waitforerrors(const std::string &text, int timeoutms = 10000);
  std::string sincemark() const { return all.substr(mark); }
  // Moves the read mark to the end of what has been read.
  void skip() { mark = all.size(); }

  pid_t pid() const { return child; }

  // Follows the running program's system calls from here on (ptrace), so
  // that killatchange or stopatwrite can stop it at a point of its own
  // progress rather than of the clock. `process`, when given, is a process
  // that the program started (a program run by a shell, in a namespace)
  // to follow instead. False when it cannot be followed.
  bool follow(pid_t process = 0);

  // Lets the followed program run on and kills it (SIGKILL) right after
  // its `changes`-th call that changed a file since it was followed (made
  // a file, wrote to one, renamed, removed, cut or changed the permissions
  // of one); with 0, at once. A program that waits for input again, having
  // read all that was typed since it was followed, is killed there; one
  // that ends is let end. Returns the number of changes it made, or -1
  // when it was not followed or the time ran out (it is killed then too).
  int killatchange(int changes, int timeoutms = 30000);

  // Lets the followed process run on and stops it before its `writes`-th
  // write (since it was followed) into a file that `counted` accepts: at
  // the first system call after the write before it (at that first write
  // itself for 1), so that nothing that it does between two writes, such
  // as a look at a clock, is done before the stop. That call is held back,
  // the process stopped with SIGSTOP and no longer followed, so that it
  // stays stopped, as one stopped there by a debugger, until it is
  // continued (SIGCONT: the call is made then) or killed. Returns the number of
  // such writes made before the stop
  // (`writes` - 1); fewer when the process waited for input (having read
  // all that was typed) or ended first (it is let go then), -1 when it was
  // not followed or the time ran out (it is killed then).
  int stopatwrite(int writes,
                  const std::function<bool(const FollowedWrite &)> &counted,
                  int timeoutms = 30000);

  // Lets the followed process run on and stops it, as stopatwrite does, at
  // its next cutting of an open file (ftruncate), that call held back. 0
  // when it was stopped there, -1 otherwise.
  int stopatcut(int timeoutms = 30000);

  // Lets the followed process run on to its next write into a file that
  // `counted` accepts, and makes that one call fail with `error` (an errno
  // value: EIO, ENOSPC), unmade, as a share that answers one call with an
  // error does; the process then runs on, no longer followed. 0 when the
  // call was failed so; 1 when the process waited for input (having read
  // all that was typed) or ended first, -1 when it was not followed or the
  // time ran out (it is killed then).
  int failatwrite(const std::function<bool(const FollowedWrite &)> &counted,
                  int error, int timeoutms = 30000);

  // Whether the terminal is in its own mode, with line editing and echo
  // (false with pipes, or when the terminal cannot be asked).
  bool linemode() const;

  // Reads output until the program has put the terminal out of its own
  // mode (linemode), as a key wait does just before it blocks: a key such
  // as Ctrl-D, which the terminal's own mode acts on, then reaches the
  // program as typed. There is no event for a change of mode, so the mode
  // is looked at again after each wait for output, 20 ms at most. False
  // when the time runs out or the program has ended first.
  bool waitforkeymode(int timeoutms = 10000);

  // When the program was started and when its last output was read, in
  // microseconds of the steady clock.
  long long startedus() const { return started; }
  long long lastoutputus() const { return lastoutput; }

private:
  bool readsome(int timeoutms);
  bool readerrors(int timeoutms);
  void followfromstart();
  bool awaitstop(int &raw, long long deadline);
  void killfollowed();
  int runcalls(int wanted, bool before,
               const std::function<bool(const void *entry)> &counts,
               long long deadline);
  bool unmakecall(long long deadline, void *registers,
                  unsigned long long &number);
  bool stopbeforecall(long long deadline);
  bool failcall(int error, long long deadline);
  std::function<bool(const void *entry)>
  writecounter(const std::function<bool(const FollowedWrite &)> &counted);
  int stopatcall(int wanted,
                 const std::function<bool(const void *entry)> &counts,
                 long long deadline);
  void keep(const char *chunk, std::size_t size);

  int master = -1;
  pid_t child = -1;
  int status = -1;
  bool ended = false;
  std::string all;
  std::string raw;
  bool pipes = false;
  bool crlf = false;
  bool pendingcr = false; // a "\r" whose next byte has not come yet
  int input = -1;         // with pipes: the program's standard input
  int errorpipe = -1;     // with pipes: its standard error
  std::string errorsraw;
  std::string errorstext;
  std::size_t mark = 0;
  long long started = 0;
  long long lastoutput = 0;
  long long cpu = 0;
  long peak = 0;
  bool following = false;
  pid_t tracee = -1; // the process followed: the program, or one it started
  long long typedsince = 0; // bytes typed since follow()
  bool reaped = false;      // waited for while it was followed
};

// The folder of the build's programs, and the path of one of them.
std::string programdir();
std::string programpath(const std::string &name);

// Counts the times `needle` occurs in `haystack`.
int countof(const std::string &haystack, const std::string &needle);

// Removes the escape sequences of colour changes and screen clearing.
std::string plaintext(const std::string &screen);

// Moves the clocks of the running process `pid` (started sleepable) on by
// `seconds` from now, as a sleep of the machine does (`asleep`: the wall
// clock and CLOCK_BOOTTIME, not CLOCK_MONOTONIC) or a stop of the process
// (all of them). The process may be stopped. Moved again, its clocks go
// further on by the new `seconds`. False when its clocks cannot be moved
// (bin/fakeclock could not trace it).
bool moveclocks(pid_t pid, long seconds, bool asleep);

// Moves the clocks of the running process `pid` (started sleepable, its
// clocks not moved before) on by `seconds`, as a stop of the process does,
// and makes its next write into the file named `file` at `offset` (-1:
// any) fail once with `error` (an errno value), unmade. False when that
// cannot be done.
bool moveclocksandfail(pid_t pid, long seconds, const std::string &file,
                       long long offset, int error);
