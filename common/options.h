// The options that every program answers alike: --help (or -h) and
// --version, and the refusal of an argument that a program does not take.
#pragma once

#include <cstdio>

enum StandardOption { OptionNone, OptionHelp, OptionVersion };

// Looks for --help, -h or --version among the arguments before a "--";
// the first one found counts, and it wins over anything else on the line.
StandardOption standardoption(int argc, const char *const *argv);

// Writes where the manual is, on `to`: the last line of every --help. A
// program built in a checkout names the checkout's page (man ./man/NAME.6
// in the checkout, by its whole path elsewhere); any other names the page
// as the package installs it, man 6 seabattle-NAME (NAME the program's
// own short name), or the README.txt of the Windows zip.
void writemanualline(std::FILE *to);

// Writes "usage: NAME OPTIONS" and a line break on `to`, NAME the program's
// name as it was started: the first line of every --help.
void writeusage(std::FILE *to, const char *options);

// Writes the program's name and the version of the game on standard
// output, one line.
void writeversion();

// Answers --help or -h (`writehelp`, then the manual line) and --version
// on standard output: the exit status 0 when one of them is on the line,
// otherwise -1 and nothing written.
int answerstandard(int argc, const char *const *argv,
                   void (*writehelp)(std::FILE *to));

// Reads a command line that holds options only. --help, -h and --version
// are answered (answerstandard). Any argument that is neither of these nor
// one of the `owncount` options in `own` is refused with one line on
// standard error that ends with the usage, the program's name and
// `usage`, its options: the exit status is 2. Otherwise
// the program goes on: -1 comes back and given[i] tells whether own[i] was
// on the line.
int readoptions(int argc, const char *const *argv,
                void (*writehelp)(std::FILE *to), const char *usage,
                const char *const *own, bool *given, int owncount);

// Refuses `first` and `second` on one line, two options that exclude each
// other (`names` says which), the way readoptions refuses an argument: one
// line on standard error that ends with the usage, and the exit status 2.
// -1 when at most one of them was given.
int refusetogether(bool first, bool second, const char *names,
                   const char *usage);
