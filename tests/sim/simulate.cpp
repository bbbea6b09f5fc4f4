// The simulation's command: runs games from seeds and prints its figures,
// or the seed, the broken invariant and the last steps of the first run
// that breaks one.
//
//   simulate [--seed X] [--seeds N] [--seconds S] [--fresh] [--verbose]
//            [--replay] [--twins] [--smb] [--mountnumbers] [--notexclusive PPM]
//            [--stall PPM] [--kill PPM] [--sleep PPM] [--jump PPM]
//            [--diskfull PPM] [--stray PPM] [--gaps PPM] [--lateclose PPM]
//            [--newgame PPM] [--failrenew PPM] [--failwrite PPM]
//            [--failsync PPM] [--failopen PPM] [--faillook PPM]
//            [--failname PPM] [--fails PPM] [--writeback PPM]
//            [--mountdies PPM]
//            [--longest MS] [--players N] [--keepgoing] [--skip X,Y...]
//            [--help]
//
// --seeds runs N seeds from X (1 by default); --seconds runs seeds for S
// seconds of the machine's time instead; --fresh draws the first seed
// afresh and prints it; --replay runs each seed twice and fails when the
// two runs differ in any step; --keepgoing runs on past a broken
// invariant and counts the seeds that broke one; --skip leaves seeds out
// (those that break an invariant already, when a change is tried). The copies'
// lines on standard error are left out unless --verbose. --gaps shows a
// name renamed or removed on one machine as missing to the others for a
// moment, at that rate per rename or removal, on a share of either kind;
// --lateclose lands a closing on an sshfs mount after the copy's next call,
// at that rate per closing; --newgame runs newgame --force over the game at
// that rate per step, one at a time. The calls that fail once (EIO, or
// ENOSPC where they make or grow a file), at that rate per call of their
// kind: --failrenew a read or write of a game lock through its opening (the
// lease's renewal, the journal), --failwrite a write, cut, create or
// closing of any other file, --failsync a sync, --failopen an opening,
// --faillook a look at or a read of an open file, --failname a look or a
// read by name; --fails sets all six. --writeback has the file server hold
// that share of the writes through an opening only at their sync or
// closing, or when the cache writes them back a moment on, in any order
// between files; --mountdies kills every copy of a machine at once, at that
// rate per step of a copy with such writes, and what was not held is lost.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "sim.h"

namespace {

const char *const Usage =
    "usage: simulate [--seed X] [--seeds N] [--seconds S] [--fresh]\n"
    "  [--verbose] [--replay] [--keepgoing] [--skip X,Y...]\n"
    "  [--twins] [--smb] [--mountnumbers] [--players N] [--longest MS]\n"
    "  the rate of each fault, per million steps or calls:\n"
    "  [--stall PPM] [--kill PPM] [--sleep PPM] [--jump PPM]\n"
    "  [--diskfull PPM] [--stray PPM] [--notexclusive PPM] [--gaps PPM]\n"
    "  [--lateclose PPM] [--newgame PPM]\n"
    "  calls that fail once: [--failrenew PPM] (the lock's reads and\n"
    "  writes) [--failwrite PPM] [--failsync PPM] [--failopen PPM]\n"
    "  [--faillook PPM] (at an open file) [--failname PPM] (by name)\n"
    "  [--fails PPM] (all six)\n"
    "  [--writeback PPM] (writes the file server holds only later)\n"
    "  [--mountdies PPM] (a machine's copies killed, writes not held lost)\n";

// The options that set the rate of one fault.
struct RateOption {
  const char *name;
  FaultKind kind;
};
const RateOption RateOptions[] = {{"--notexclusive", FaultNotExclusive},
                                  {"--stall", FaultStall},
                                  {"--kill", FaultKill},
                                  {"--sleep", FaultSleep},
                                  {"--jump", FaultClockJump},
                                  {"--diskfull", FaultDiskFull},
                                  {"--stray", FaultStrayLock},
                                  {"--gaps", FaultGap},
                                  {"--lateclose", FaultLateClose},
                                  {"--newgame", FaultNewGame},
                                  {"--failrenew", FaultFailRenewal},
                                  {"--failwrite", FaultFailWrite},
                                  {"--failsync", FaultFailSync},
                                  {"--failopen", FaultFailOpen},
                                  {"--faillook", FaultFailLook},
                                  {"--failname", FaultFailName},
                                  {"--writeback", FaultWriteBack},
                                  {"--mountdies", FaultMountDies}};

bool option(int argc, char **argv, int &i, const char *name, long long &value) {
  if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc)
    return false;
  value = std::strtoll(argv[++i], nullptr, 10);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  SimSettings settings = defaultsettings();
  long long first = 1, seeds = -1, seconds = -1, value = 0;
  bool fresh = false, replay = false, keepgoing = false;
  std::vector<long long> skipped;
  long long failed = 0;
  for (int i = 1; i < argc; i++) {
    if (option(argc, argv, i, "--seed", first) ||
        option(argc, argv, i, "--seeds", seeds) ||
        option(argc, argv, i, "--seconds", seconds))
      continue;
    bool rate = false;
    for (const RateOption &fault : RateOptions)
      if (!rate && option(argc, argv, i, fault.name, value)) {
        settings.rate[fault.kind] = static_cast<long>(value);
        rate = true;
      }
    if (rate)
      continue;
    if (option(argc, argv, i, "--fails", value))
      for (int k = FaultFailRenewal; k <= FaultFailName; k++)
        settings.rate[k] = static_cast<long>(value);
    else if (option(argc, argv, i, "--longest", value))
      settings.longeststallms = static_cast<long>(value);
    else if (option(argc, argv, i, "--players", value))
      settings.players = static_cast<int>(value);
    else if (std::strcmp(argv[i], "--skip") == 0 && i + 1 < argc)
      for (char *at = argv[++i]; *at != '\0';) {
        skipped.push_back(std::strtoll(at, &at, 10));
        at += *at == ',';
      }
    else if (std::strcmp(argv[i], "--fresh") == 0)
      fresh = true;
    else if (std::strcmp(argv[i], "--verbose") == 0)
      settings.verbose = true;
    else if (std::strcmp(argv[i], "--replay") == 0)
      replay = true;
    else if (std::strcmp(argv[i], "--keepgoing") == 0)
      keepgoing = true;
    else if (std::strcmp(argv[i], "--twins") == 0)
      settings.twins = true;
    else if (std::strcmp(argv[i], "--smb") == 0)
      settings.smb = true;
    else if (std::strcmp(argv[i], "--mountnumbers") == 0)
      settings.mountnumbers = true;
    else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("%s", Usage);
      return 0;
    } else {
      std::fprintf(stderr, "simulate: unknown option %s\n%s", argv[i], Usage);
      return 2;
    }
  }
  if (fresh) {
    std::random_device device;
    first = static_cast<long long>(
                (static_cast<std::uint64_t>(device()) << 16) ^ device()) &
            0xffffffffffffLL;
  }
  if (seeds < 0 && seconds < 0)
    seeds = 1;
  std::printf("simulate: first seed %lld\n", first);
  std::fflush(stdout);
  // What the copies say on standard error (a lock broken, a move lost) is
  // theirs, not the simulation's: left out unless asked for.
  if (!settings.verbose) {
    std::FILE *quiet = std::fopen("/dev/null", "w");
    if (quiet)
      stderr = quiet;
  }
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start)
        .count();
  };
  long long runs = 0, steps = 0, moves = 0, lockings = 0, simulated = 0;
  long long faults[FaultKindCount] = {};
  for (long long seed = first;; seed++) {
    if (seeds >= 0 && runs >= seeds)
      break;
    if (seconds >= 0 && elapsed() >= static_cast<double>(seconds))
      break;
    if (std::find(skipped.begin(), skipped.end(), seed) != skipped.end())
      continue;
    SimResult result = simulate(static_cast<std::uint64_t>(seed), settings);
    runs++;
    steps += result.steps;
    moves += result.moves;
    lockings += result.lockings;
    simulated += result.simulatedms;
    for (int k = 0; k < FaultKindCount; k++)
      faults[k] += result.faults[k];
    if (replay) {
      SimResult again = simulate(static_cast<std::uint64_t>(seed), settings);
      if (again.fingerprint != result.fingerprint ||
          again.steps != result.steps) {
        std::printf("simulate: seed %lld did not replay alike (%lld steps, "
                    "then %lld)\n",
                    seed, result.steps, again.steps);
        return 1;
      }
    }
    if (!result.passed && keepgoing) {
      std::printf("simulate: seed %lld: %s\n", seed, result.broken.c_str());
      failed++;
    } else if (!result.passed) {
      std::printf("simulate: seed %lld broke an invariant after %lld steps "
                  "(%.3f s simulated): %s\nThe last steps:\n%s"
                  "Replay: simulate --seed %lld --verbose\n",
                  seed, result.steps,
                  static_cast<double>(result.simulatedms) / 1000,
                  result.broken.c_str(), result.trace.c_str(), seed);
      return 1;
    }
  }
  double took = elapsed();
  if (failed > 0)
    std::printf("simulate: %lld of %lld seeds broke an invariant\n", failed,
                runs);
  std::printf("simulate: %lld seeds run in %.1f s: %.1f seeds/s, %lld "
              "moves (%.0f/s), %lld steps (%.0f/s), %lld game locks made, "
              "%.0f s simulated\n",
              runs, took, runs / took, moves, moves / took, steps, steps / took,
              lockings, simulated / 1000.0);
  std::printf("simulate: faults:");
  for (int k = 0; k < FaultKindCount; k++)
    std::printf(" %s %lld%s", FaultNames[k], faults[k],
                k + 1 < FaultKindCount ? "," : "\n");
  return failed > 0 ? 1 : 0;
}
