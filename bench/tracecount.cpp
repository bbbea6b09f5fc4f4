// Reads strace logs of games played on a pseudo-terminal (strace -f -xx
// with reads, writes, opens and process starts traced) and counts what
// each screen cost.
//
// The program's output is cut where it reads standard input and where it
// clears the screen: everything it writes from a clearing of the screen
// up to its next read (or the next clearing, when the input it takes is
// already buffered) is a frame; any other stretch between two reads that
// writes something (the computer's trace before a pause, a refusal) is a
// message. For each the number of writes to standard output is
// counted. Process starts are the clone, fork and vfork calls that made a
// process and every execve after the first; opens are those of files named
// without a folder, which are the game files.
//
// Prints one line of NAME=VALUE pairs.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "benchsupport.h"

namespace {

const std::string Clear = "\033[H\033[2J";

struct Counts {
  int frames = 0;
  int framewrites = 0;
  int mostframewrites = 0;
  int messages = 0;
  int messagewrites = 0;
  int mostmessagewrites = 0;
  int processes = 0;
  int execs = 0;
  int opens = 0;
  std::map<std::string, int> opened; // opens by file name
  long long framebytes = 0;
};

// The stretch of output since the last read of standard input.
struct Stretch {
  int writes = 0;
  std::string text;
};

// Decodes the first quoted string of `args` ("\x1b\x5b..." as strace -xx
// writes it).
std::string quoted(const std::string &args) {
  std::string text;
  std::size_t at = args.find('"');
  if (at == std::string::npos)
    return text;
  for (at++; at < args.size() && args[at] != '"'; at++) {
    if (args[at] == '\\' && at + 3 < args.size() && args[at + 1] == 'x') {
      text += static_cast<char>(
          std::strtol(args.substr(at + 2, 2).c_str(), nullptr, 16));
      at += 3;
    } else {
      text += args[at];
    }
  }
  return text;
}

void endstretch(Stretch &stretch, Counts &counts) {
  if (stretch.writes == 0)
    return;
  if (stretch.text.find(Clear) != std::string::npos) {
    counts.frames++;
    counts.framewrites += stretch.writes;
    counts.framebytes += static_cast<long long>(stretch.text.size());
    if (stretch.writes > counts.mostframewrites)
      counts.mostframewrites = stretch.writes;
  } else {
    counts.messages++;
    counts.messagewrites += stretch.writes;
    if (stretch.writes > counts.mostmessagewrites)
      counts.mostmessagewrites = stretch.writes;
  }
  stretch = Stretch();
}

// One call: its name, its arguments and what it returned.
void count(const std::string &name, const std::string &args, long result,
           Stretch &stretch, Counts &counts) {
  if (name == "read" && args.rfind("0,", 0) == 0) {
    endstretch(stretch, counts);
  } else if (name == "write" && args.rfind("1,", 0) == 0) {
    std::string text = quoted(args);
    std::size_t clear = text.find(Clear);
    if (clear != std::string::npos && (stretch.writes > 0 || clear > 0)) {
      // A new frame begins without a read in between (the input was
      // already buffered): what came before it is a stretch of its own.
      if (clear > 0) {
        stretch.writes++;
        stretch.text += text.substr(0, clear);
      }
      endstretch(stretch, counts);
      text.erase(0, clear);
    }
    stretch.writes++;
    stretch.text += text;
  } else if ((name == "clone" || name == "clone3" || name == "fork" ||
              name == "vfork") &&
             result > 0) {
    counts.processes++;
  } else if (name == "execve") {
    counts.execs++;
  } else if (name == "open" || name == "openat") {
    std::string path = quoted(args);
    if (!path.empty() && path[0] != '/') {
      counts.opens++;
      counts.opened[path]++;
    }
  }
}

void readlog(const char *path, Counts &counts) {
  std::ifstream log(path);
  if (!log) {
    std::perror(path);
    std::exit(1);
  }
  std::map<std::string, std::string> unfinished; // by process
  Stretch stretch;
  std::string line;
  while (std::getline(log, line)) {
    std::size_t blank = line.find(' ');
    if (blank == std::string::npos)
      continue;
    std::string pid = line.substr(0, blank);
    // strace pads short process numbers.
    std::size_t start = line.find_first_not_of(' ', blank);
    if (start == std::string::npos)
      continue;
    std::string call = line.substr(start);
    const std::string cut = " <unfinished ...>";
    if (call.size() > cut.size() &&
        call.compare(call.size() - cut.size(), cut.size(), cut) == 0) {
      unfinished[pid] = call.substr(0, call.size() - cut.size());
      continue;
    }
    if (call.rfind("<... ", 0) == 0) {
      std::size_t resumed = call.find(" resumed>");
      if (resumed == std::string::npos)
        continue;
      call = unfinished[pid] + call.substr(resumed + 9);
      unfinished.erase(pid);
    }
    // name(arguments)   = result; strace pads before the "=". With -xx
    // every string is in hexadecimal, so no " = " stands inside one.
    std::size_t open = call.find('(');
    std::size_t equals = call.rfind(" = ");
    std::size_t close =
        equals == std::string::npos ? equals : call.rfind(')', equals);
    if (open == std::string::npos || close == std::string::npos || close < open)
      continue;
    count(call.substr(0, open), call.substr(open + 1, close - open - 1),
          std::atol(call.c_str() + equals + 3), stretch, counts);
  }
  endstretch(stretch, counts);
  // The first execve is the start of the traced program itself.
  if (counts.execs > 0)
    counts.execs--;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    usage("tracecount LOG...");
  Counts total;
  for (int i = 1; i < argc; i++) {
    Counts counts;
    readlog(argv[i], counts);
    total.frames += counts.frames;
    total.framewrites += counts.framewrites;
    total.framebytes += counts.framebytes;
    if (counts.mostframewrites > total.mostframewrites)
      total.mostframewrites = counts.mostframewrites;
    total.messages += counts.messages;
    total.messagewrites += counts.messagewrites;
    if (counts.mostmessagewrites > total.mostmessagewrites)
      total.mostmessagewrites = counts.mostmessagewrites;
    total.processes += counts.processes + counts.execs;
    total.opens += counts.opens;
    for (const auto &file : counts.opened)
      total.opened[file.first] += file.second;
  }
  if (total.frames == 0) {
    std::fprintf(stderr, "tracecount: no frame in the logs\n");
    return 1;
  }
  std::printf("frames=%d framewrites=%d mostframewrites=%d framebytes=%lld "
              "messages=%d messagewrites=%d mostmessagewrites=%d "
              "processes=%d opens=%d ",
              total.frames, total.framewrites, total.mostframewrites,
              total.framebytes, total.messages, total.messagewrites,
              total.mostmessagewrites, total.processes, total.opens);
  // Then each file opened, as "opened=NAME:COUNT,NAME:COUNT".
  std::string opened;
  for (const auto &file : total.opened)
    opened += (opened.empty() ? "" : ",") + file.first + ":" +
              std::to_string(file.second);
  std::printf("opened=%s\n", opened.c_str());
  return 0;
}
