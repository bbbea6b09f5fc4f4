// Plays a whole game of `solo` on a pseudo-terminal on the fake clock, as a
// player would: at each prompt it bombs the next cell of the computer's
// fleet, and at each pause of the computer's it types 0. Everything it
// typed goes to RECORD, so that the very same game can be replayed from a
// file. Prints "FRAMES PAUSES CPU_US TURNS_CPU_US PEAK_KB": the prompts
// answered and the pauses; the CPU time of the whole game in microseconds,
// and of its turns alone (from the first prompt on, start-up left out);
// the peak resident memory.
//
// With --strace LOG the game runs under strace, which writes the reads,
// writes, file opens and process starts of the game to LOG.
#include <cstdio>
#include <string>
#include <vector>

#include "benchsupport.h"

namespace {

const char *const Usage = "playsolo SOLO RECORD [--strace LOG]";

// The twelve cells of the computer's fleet.
const char *const Entries[] = {"2 2\n", "3 2\n", "4 2\n", "2 4\n",
                               "3 4\n", "4 4\n", "6 2\n", "6 3\n",
                               "6 4\n", "5 6\n", "6 6\n", "7 6\n"};
const int EntryCount = sizeof Entries / sizeof Entries[0];

const int TurnTimeoutMs = 60000;

int fail(const char *what, const PtySession &session) {
  std::fprintf(stderr, "playsolo: %s; the game showed:\n%s\n", what,
               plaintext(session.sincemark()).c_str());
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--strace"))
    usage(Usage);
  std::string solo = argv[1];
  std::string record = argv[2];

  PtyOptions options;
  std::string program = solo;
  if (argc == 5) {
    program = StraceProgram;
    options.args = straceargs(argv[4], solo);
  }
  PtySession session(program, options);

  std::string typed;
  long long startup = 0;
  int frames = 0;
  int pauses = 0;
  int entry = 0;
  for (;;) {
    int seen = session.waitforany({SoloPrompt, SoloTry, SoloHit, GameOver},
                                  TurnTimeoutMs);
    if (seen < 0)
      return fail("the game stopped before its end", session);
    if (seen == 3)
      break;
    std::string answer = "0\n";
    if (seen == 0) {
      if (frames == 0)
        startup = cpuus(session.pid());
      frames++;
      if (entry == EntryCount)
        return fail("the computer's fleet is all bombed, yet no end", session);
      answer = Entries[entry++];
    } else {
      pauses++;
    }
    session.type(answer);
    typed += answer;
  }
  int status = session.wait(TurnTimeoutMs);
  if (status != 0) {
    std::fprintf(stderr, "playsolo: the game ended with status %d\n", status);
    return 1;
  }
  if (!writewhole(record, typed)) {
    std::perror(record.c_str());
    return 1;
  }
  std::printf("%d %d %lld %lld %ld\n", frames, pauses, session.cpuus(),
              session.cpuus() - startup, session.peakkb());
  return 0;
}
