// `newgame` end to end: the real program in a temporary folder, its output
// and exit status, and every byte it leaves in the folder.
#include "folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const Names[] = {"username.txt", "lop.txt", "mat.txt", "hit.txt",
                             "chance.txt"};
const std::string Usage = "usage: newgame [--first N] [--force] ID...\n";
// Stands for the contents of "game.id" when they have the form of an
// identity; each set-up draws its own.
const std::string AnIdentity = "<an identity>";

long long nowms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How to start the program: as whom, and with what limit on file sizes.
struct Start {
  uid_t user = 0;          // 0: as the test runs
  long filesizelimit = -1; // bytes; -1: no limit
};

// One run of `newgame`, with its standard output and error read as they
// come, so that a test can wait for a message while the program runs.
struct Spawn {
  pid_t pid = -1;
  int out = -1, err = -1;
  std::string stdoutText, stderrText;
  int status = -1;

  Spawn(const std::string &folder, const std::vector<std::string> &arguments,
        const Start &start = {}) {
    int outpipe[2], errpipe[2];
    if (pipe(outpipe) != 0 || pipe(errpipe) != 0)
      return;
    std::string program = std::string(TEST_PROGRAM_DIR) + "/newgame";
    pid = fork();
    if (pid == 0) {
      dup2(outpipe[1], 1);
      dup2(errpipe[1], 2);
      close(outpipe[0]);
      close(errpipe[0]);
      close(outpipe[1]);
      close(errpipe[1]);
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      if (chdir(folder.c_str()) != 0)
        _exit(126);
      if (start.filesizelimit >= 0) {
        // A write past the limit then fails with EFBIG instead of a signal.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(start.filesizelimit);
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (start.user != 0 &&
          (setgid(start.user) != 0 || setuid(start.user) != 0))
        _exit(126);
      std::vector<char *> argv = {const_cast<char *>(program.c_str())};
      for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(outpipe[1]);
    close(errpipe[1]);
    out = outpipe[0];
    err = errpipe[0];
  }

  ~Spawn() {
    if (pid > 0 && status == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0)
      close(out);
    if (err >= 0)
      close(err);
  }

  // Reads what is there within `timeoutms`; false when both pipes ended.
  bool readsome(int timeoutms) {
    struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    if (out < 0 && err < 0)
      return false;
    if (poll(fds, 2, timeoutms) <= 0)
      return true;
    int *ends[2] = {&out, &err};
    std::string *texts[2] = {&stdoutText, &stderrText};
    for (int i = 0; i < 2; i++) {
      if (fds[i].revents == 0)
        continue;
      char chunk[4096];
      ssize_t got = read(*ends[i], chunk, sizeof chunk);
      if (got > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(got));
      } else {
        close(*ends[i]);
        *ends[i] = -1;
      }
    }
    return true;
  }

  // Waits until standard error holds `text`.
  bool waitforerror(const std::string &text, int timeoutms = 10000) {
    long long deadline = nowms() + timeoutms;
    while (stderrText.find(text) == std::string::npos) {
      long long left = deadline - nowms();
      if (left <= 0 || !readsome(static_cast<int>(left)))
        return false;
    }
    return true;
  }

  // Reads to the end and returns the exit status (-1 on a timeout, when
  // the program is killed; 128 + signal when a signal ended it).
  int finish(int timeoutms = 40000) {
    long long deadline = nowms() + timeoutms;
    while (out >= 0 || err >= 0) {
      long long left = deadline - nowms();
      if (left <= 0 || !readsome(static_cast<int>(left)))
        break;
    }
    if (out >= 0 || err >= 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      status = -2;
      return -1;
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status;
  }
};

// Everything in a folder: each name with its kind, permissions and
// contents (a link's target), to compare a folder before and after.
std::map<std::string, std::string> snapshot(const std::string &folder) {
  std::map<std::string, std::string> seen;
  DIR *dir = opendir(folder.c_str());
  while (struct dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    std::string path = folder + "/" + name;
    struct stat info;
    lstat(path.c_str(), &info);
    std::string what = std::to_string(info.st_mode & 07777) + " ";
    if (S_ISLNK(info.st_mode)) {
      char to[PATH_MAX] = {};
      readlink(path.c_str(), to, sizeof to - 1);
      what += std::string("link ") + to;
    } else if (S_ISDIR(info.st_mode)) {
      what += "folder";
    } else if (S_ISFIFO(info.st_mode)) {
      what += "fifo";
    } else {
      what += "file " + readfile(folder, name);
    }
    seen[name] = what;
  }
  closedir(dir);
  return seen;
}

// The five files exactly as a game for `ids` begins, `first` to move.
std::map<std::string, std::string>
startingstate(const std::vector<std::string> &ids, int first) {
  std::string list;
  for (const std::string &id : ids)
    list += id;
  const std::string contents[] = {list, std::to_string(ids.size()),
                                  std::string(100, '0'), std::string(100, '0'),
                                  std::to_string(first)};
  std::map<std::string, std::string> files;
  for (int f = 0; f < 5; f++)
    files[Names[f]] = contents[f];
  files["game.id"] = AnIdentity;
  return files;
}

// What a set-up's identity holds: 32 hexadecimal digits and a line break.
bool identityform(const std::string &text) {
  return text.size() == 33 && text.back() == '\n' &&
         text.find_first_not_of("0123456789abcdef") == 32;
}

std::map<std::string, std::string> contentsof(const std::string &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : snapshot(folder)) {
    std::size_t at = entry.second.find(" file ");
    files[entry.first] = at == std::string::npos
                             ? "<not a file: " + entry.second + ">"
                             : entry.second.substr(at + 6);
  }
  auto identity = files.find("game.id");
  if (identity != files.end() && identityform(identity->second))
    identity->second = AnIdentity;
  return files;
}

class NewGame : public ::testing::Test {
protected:
  void SetUp() override {
    folder = makefolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  }
  void TearDown() override { removefolder(folder); }
  void clear() {
    std::string command = "rm -rf '" + folder + "'/* '" + folder + "'/.[!.]*";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // A game that has been played for a while, with line breaks after the
  // layouts, as another tool might have left it.
  void playedgame() {
    writefile(folder, "username.txt", "oldonetwo\n");
    writefile(folder, "lop.txt", "3\n");
    writefile(folder, "mat.txt",
              std::string(40, '0') + "1" + std::string(59, '2') + "\n");
    writefile(folder, "hit.txt", std::string(99, '9') + "1\n");
    writefile(folder, "chance.txt", "2\n");
  }
  std::string path(const char *name) const { return folder + "/" + name; }
  std::string folder;
};

struct GoodCase {
  std::vector<std::string> arguments;
  std::vector<std::string> ids;
  int first;
};

TEST_F(NewGame, SetsUpTheStartingStateByteForByte) {
  const GoodCase cases[] = {
      {{"xyz"}, {"xyz"}, 1},
      {{"abc", "xyz", "pqr"}, {"abc", "xyz", "pqr"}, 1},
      {{"--first", "2", "abc", "xyz"}, {"abc", "xyz"}, 2},
      {{"a1!", "--first=8", "b2@", "c3#", "d4$", "e5%", "f6^", "g7&", "h8*"},
       {"a1!", "b2@", "c3#", "d4$", "e5%", "f6^", "g7&", "h8*"},
       8},
      {{"--", "-x-", "ABC", "abc"}, {"-x-", "ABC", "abc"}, 1},
  };
  for (const GoodCase &c : cases) {
    SCOPED_TRACE(c.ids.size());
    clear();
    Spawn run(folder, c.arguments);
    EXPECT_EQ(run.finish(), 0) << run.stderrText;
    std::size_t count = c.ids.size();
    EXPECT_EQ(run.stdoutText, "newgame: a game for " + std::to_string(count) +
                                  (count == 1 ? " player" : " players") +
                                  " is set up; player " +
                                  std::to_string(c.first) + " moves first\n");
    EXPECT_EQ(run.stderrText, "");
    // The five files and nothing else: no temporary file, no lock.
    EXPECT_EQ(contentsof(folder), startingstate(c.ids, c.first));
  }
}

// Each file appears whole, by a rename, in the order of the list; none is
// ever written under its own name, where a copy could read half of it.
TEST_F(NewGame, EachFileTakesItsPlaceWholeAndInOrder) {
  for (bool again : {false, true}) {
    SCOPED_TRACE(again ? "over a game" : "in an empty folder");
    if (again)
      playedgame();
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(),
                                IN_MOVED_TO | IN_CREATE | IN_MODIFY |
                                    IN_CLOSE_WRITE | IN_DELETE),
              0);
    std::vector<std::string> arguments = {"abc", "def"};
    if (again)
      arguments.insert(arguments.begin(), "--force");
    Spawn run(folder, arguments);
    ASSERT_EQ(run.finish(), 0) << run.stderrText;

    std::vector<std::string> movedin;
    std::vector<std::string> writtenunderitsname;
    alignas(struct inotify_event) char buffer[1 << 16];
    ssize_t got;
    while ((got = read(watch, buffer, sizeof buffer)) > 0) {
      for (char *at = buffer; at < buffer + got;) {
        struct inotify_event *event = reinterpret_cast<inotify_event *>(at);
        std::string name = event->len ? event->name : "";
        bool gamefile = false;
        for (const char *n : Names)
          gamefile = gamefile || name == n;
        if (event->mask & IN_MOVED_TO)
          movedin.push_back(name);
        else if (gamefile && (event->mask & (IN_CREATE | IN_MODIFY |
                                             IN_CLOSE_WRITE | IN_DELETE)))
          writtenunderitsname.push_back(name);
        at += sizeof(struct inotify_event) + event->len;
      }
    }
    close(watch);
    // The identity first: a copy of an old game stops at its next look
    // even when the set-up is cut short after it.
    std::vector<std::string> order = {"game.id"};
    order.insert(order.end(), std::begin(Names), std::end(Names));
    EXPECT_EQ(movedin, order);
    EXPECT_EQ(writtenunderitsname, std::vector<std::string>{});
    EXPECT_EQ(contentsof(folder), startingstate({"abc", "def"}, 1));
  }
}

TEST_F(NewGame, BadArgumentsWriteNothing) {
  const std::vector<std::string> lines[] = {
      {},
      {"ab"},
      {"abcd", "abc"},
      {"a b"},
      {"abc", "abc"},
      {"a1a", "b2b", "c3c", "d4d", "e5e", "f6f", "g7g", "h8h", "i9i"},
      {"--first", "3", "abc", "def"},
      {"--first", "0", "abc"},
      {"--first"},
      {"--frist", "2", "abc"},
      {"--force", "--first", "x", "abc"},
  };
  for (bool withgame : {false, true}) {
    clear();
    if (withgame)
      playedgame();
    std::map<std::string, std::string> before = snapshot(folder);
    for (const std::vector<std::string> &line : lines) {
      SCOPED_TRACE(line.empty() ? "(none)" : line[0]);
      Spawn run(folder, line);
      EXPECT_EQ(run.finish(), 2);
      EXPECT_EQ(run.stdoutText, "");
      // One line that says what is wrong, then the usage line.
      ASSERT_EQ(run.stderrText.rfind("newgame: ", 0), 0u) << run.stderrText;
      std::size_t firstline = run.stderrText.find('\n');
      ASSERT_NE(firstline, std::string::npos);
      EXPECT_EQ(run.stderrText.substr(firstline + 1), Usage);
      EXPECT_EQ(snapshot(folder), before);
    }
  }
}

TEST_F(NewGame, HelpGoesToStandardOutputAndWritesNothing) {
  for (const std::vector<std::string> &line :
       {std::vector<std::string>{"--help"},
        std::vector<std::string>{"abc", "--force", "--help", "x"}}) {
    Spawn run(folder, line);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.stdoutText.rfind(Usage, 0), 0u) << run.stdoutText;
    EXPECT_NE(run.stdoutText.find("--first N"), std::string::npos);
    EXPECT_NE(run.stdoutText.find("--force"), std::string::npos);
    EXPECT_EQ(run.stderrText, "");
    EXPECT_TRUE(snapshot(folder).empty());
  }
}

TEST_F(NewGame, AnyGameFileAlreadyThereIsKeptWithoutForce) {
  for (const char *name : Names) {
    SCOPED_TRACE(name);
    clear();
    writefile(folder, name, "kept\n");
    std::map<std::string, std::string> before = snapshot(folder);
    Spawn run(folder, {"abc", "def"});
    EXPECT_EQ(run.finish(), 2);
    EXPECT_EQ(run.stdoutText, "");
    EXPECT_NE(run.stderrText.find(std::string("\"") + name + "\""),
              std::string::npos)
        << run.stderrText;
    EXPECT_NE(run.stderrText.find("--force"), std::string::npos);
    EXPECT_EQ(snapshot(folder), before);
  }
}

TEST_F(NewGame, ForceStartsAfreshKeepingEachFilesPermissions) {
  playedgame();
  ASSERT_EQ(chmod(path("mat.txt").c_str(), 0666), 0);
  ASSERT_EQ(chmod(path("chance.txt").c_str(), 0600), 0);
  writefile(folder, "notes.txt", "not a game file");
  Spawn run(folder, {"--force", "--first", "2", "new", "two"});
  EXPECT_EQ(run.finish(), 0) << run.stderrText;
  std::map<std::string, std::string> expected =
      startingstate({"new", "two"}, 2);
  expected["notes.txt"] = "not a game file";
  EXPECT_EQ(contentsof(folder), expected);
  std::map<std::string, std::string> after = snapshot(folder);
  EXPECT_EQ(after["mat.txt"].rfind(std::to_string(0666) + " ", 0), 0u);
  EXPECT_EQ(after["chance.txt"].rfind(std::to_string(0600) + " ", 0), 0u);
  EXPECT_EQ(after["hit.txt"].rfind(std::to_string(0644) + " ", 0), 0u);
}

// With --force, a game file that is a link, a folder or a FIFO stops the
// whole set-up before anything is written, and nothing is written through
// the link.
TEST_F(NewGame, ForceNeverWritesIntoAnythingButARegularFile) {
  enum Kind { LinkToFile, DanglingLink, Folder, Fifo };
  for (const char *name : Names) {
    for (Kind kind : {LinkToFile, DanglingLink, Folder, Fifo}) {
      SCOPED_TRACE(std::string(name) + " kind " + std::to_string(kind));
      clear();
      playedgame();
      writefile(folder, "target.txt", "outside the game");
      ASSERT_EQ(unlink(path(name).c_str()), 0);
      switch (kind) {
      case LinkToFile:
        ASSERT_EQ(symlink("target.txt", path(name).c_str()), 0);
        break;
      case DanglingLink:
        ASSERT_EQ(symlink("nowhere.txt", path(name).c_str()), 0);
        break;
      case Folder:
        ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0);
        break;
      case Fifo:
        ASSERT_EQ(mkfifo(path(name).c_str(), 0644), 0);
        break;
      }
      std::map<std::string, std::string> before = snapshot(folder);
      Spawn run(folder, {"--force", "abc"});
      EXPECT_EQ(run.finish(), 2);
      EXPECT_NE(run.stderrText.find(std::string("\"") + name +
                                    "\" is not a regular file"),
                std::string::npos)
          << run.stderrText;
      EXPECT_EQ(snapshot(folder), before);
    }
  }
}

// A write that fails half-way through the set-up (here the third file is
// larger than the program may write) leaves the folder as it was.
TEST_F(NewGame, FailedWriteChangesNothing) {
  Start small;
  small.filesizelimit = 50;
  for (bool withgame : {false, true}) {
    SCOPED_TRACE(withgame ? "over a game" : "in an empty folder");
    clear();
    if (withgame)
      playedgame();
    std::map<std::string, std::string> before = snapshot(folder);
    std::vector<std::string> line = {"abc", "def"};
    if (withgame)
      line.insert(line.begin(), "--force");
    Spawn run(folder, line, small);
    EXPECT_EQ(run.finish(), 1);
    EXPECT_NE(run.stderrText.find("could not write \"mat.txt\""),
              std::string::npos)
        << run.stderrText;
    EXPECT_EQ(run.stdoutText, "");
    EXPECT_EQ(snapshot(folder), before);
  }
}

TEST_F(NewGame, FolderThatMayNotBeWrittenGivesStatusOne) {
  Start start;
  if (geteuid() == 0)
    start.user = 65534; // the superuser may write anywhere
  else
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  Spawn run(folder, {"abc"}, start);
  EXPECT_EQ(run.finish(), 1);
  EXPECT_NE(run.stderrText.find("could not write \"game.id\" in this folder: "
                                "permissions forbid it; nothing changed"),
            std::string::npos)
      << run.stderrText;
  EXPECT_TRUE(snapshot(folder).empty());
  chmod(folder.c_str(), 0755);
}

// A client copy holds the game lock for a moment; the set-up waits for it
// rather than change the files under that copy, and takes a lock whose
// holder has died.
TEST_F(NewGame, WaitsForTheGameLockAndBreaksADeadOne) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string live =
      std::string(host) + " " + std::to_string(getpid()) + " 1-1\n";
  writefile(folder, "game.lock", live);
  Spawn run(folder, {"abc", "def"});
  ASSERT_TRUE(run.waitforerror("newgame: waiting for the game lock"))
      << run.stderrText;
  for (const char *name : Names)
    EXPECT_EQ(readfile(folder, name), "<missing>") << name;
  ASSERT_EQ(unlink(path("game.lock").c_str()), 0);
  EXPECT_EQ(run.finish(), 0) << run.stderrText;
  EXPECT_EQ(contentsof(folder), startingstate({"abc", "def"}, 1));

  // A process that has ended.
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0)
    _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  writefile(folder, "game.lock",
            std::string(host) + " " + std::to_string(gone) + " 2-1\n");
  Spawn again(folder, {"--force", "xyz"});
  EXPECT_EQ(again.finish(), 0) << again.stderrText;
  EXPECT_EQ(contentsof(folder), startingstate({"xyz"}, 1));
}

// Every set-up draws an identity of its own.
TEST_F(NewGame, EachSetUpHasANewIdentity) {
  std::vector<std::string> seen;
  for (int run = 0; run < 3; run++) {
    Spawn setup(folder, {"--force", "abc"});
    ASSERT_EQ(setup.finish(), 0) << setup.stderrText;
    std::string identity = readfile(folder, "game.id");
    EXPECT_TRUE(identityform(identity)) << identity;
    for (const std::string &before : seen)
      EXPECT_NE(identity, before);
    seen.push_back(identity);
  }
}

// --force over a game that a copy has just played warns that such a copy
// ends at its next move; over one left alone for minutes it says nothing.
TEST_F(NewGame, ForceWarnsOfAGameJustPlayed) {
  for (bool recent : {true, false}) {
    SCOPED_TRACE(recent ? "played just now" : "left alone");
    clear();
    playedgame();
    if (!recent) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
      times[1].tv_sec = time(nullptr) - 180;
      ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }
    Spawn run(folder, {"--force", "abc"});
    EXPECT_EQ(run.finish(), 0) << run.stderrText;
    const std::string warning = "newgame: warning: the game in this folder "
                                "was played ";
    EXPECT_EQ(run.stderrText.rfind(warning, 0) == 0, recent) << run.stderrText;
    if (recent) {
      EXPECT_NE(run.stderrText.find("a copy of client still running it ends "
                                    "at its next move\n"),
                std::string::npos)
          << run.stderrText;
    }
    EXPECT_EQ(contentsof(folder), startingstate({"abc"}, 1));
  }
}

// The temporary files of a set-up (or a clock probe) whose program died
// are removed by the next set-up: those whose process is gone, and those
// older than a minute. A live program's, and files of other names, stay.
TEST_F(NewGame, RemovesTheTemporaryFilesOfADeadSetUp) {
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0)
    _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  std::string dead = std::to_string(gone);
  std::string live = std::to_string(getpid());
  struct Case {
    std::string name;
    bool old; // made two minutes ago
    bool removed;
  };
  const std::vector<Case> cases = {
      {".mat.txt." + dead + ".1.123456.tmp", false, true},
      {".game.id." + dead + ".1.5.tmp", false, true},
      {".game.lock." + dead + ".7.99.tmp", false, true},
      {".folder." + dead + ".2.3.tmp", false, true},
      {".hit.txt." + live + ".1.5.tmp", false, false},
      {".chance.txt." + live + ".2.5.tmp", true, true},
      {".notes.txt." + dead + ".1.1.tmp", false, false},
      {".mat.txt.x.1.1.tmp", false, false},
      {".mat.txt." + dead + ".1.1.tmp.kept", false, false},
      {"mat.txt." + dead + ".1.1.tmp", false, false},
  };
  for (const Case &c : cases) {
    writefile(folder, c.name, "0");
    if (c.old) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
      times[1].tv_sec = time(nullptr) - 120;
      ASSERT_EQ(utimensat(AT_FDCWD, path(c.name.c_str()).c_str(), times, 0), 0);
    }
  }
  Spawn run(folder, {"abc", "xyz"});
  ASSERT_EQ(run.finish(), 0) << run.stderrText;
  std::map<std::string, std::string> after = contentsof(folder);
  for (const Case &c : cases)
    EXPECT_EQ(after.count(c.name), c.removed ? 0u : 1u) << c.name;
  for (const char *name : Names)
    EXPECT_EQ(after.count(name), 1u) << name;
}

// The set-up's identity is written only as a regular file: a folder in its
// place stops the set-up before anything changes.
TEST_F(NewGame, IdentityInPlaceOfAFolderStopsTheSetUp) {
  playedgame();
  ASSERT_EQ(mkdir(path("game.id").c_str(), 0700), 0);
  std::map<std::string, std::string> before = snapshot(folder);
  Spawn run(folder, {"--force", "abc"});
  EXPECT_EQ(run.finish(), 1);
  EXPECT_NE(run.stderrText.find("could not write \"game.id\" in this folder: "
                                "it is not a regular file"),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(snapshot(folder), before);
}

} // namespace
