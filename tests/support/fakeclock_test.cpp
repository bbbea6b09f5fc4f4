// The fake clock of a statically linked program (tests/support/fakeclock):
// run by the pseudo-terminal session as libfaketime would run, with the
// same settings, and alone for its other forms and its refusals.
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ptysession.h"
#include "shell.h"

namespace {

const std::string Probe = programpath("clockprobe");
const std::string FakeClock = programpath("fakeclock");

// 2026-01-01 00:00:00 UTC.
const long long NewYear = 1767225600;

// The number after `name` in the probe's output, or -1.
long long reading(const std::string &output, const std::string &name) {
  std::size_t at = output.find(name + " ");
  if (at == std::string::npos)
    return -1;
  return std::strtoll(output.c_str() + at + name.size() + 1, nullptr, 10);
}

TEST(FakeClock, SessionGivesAStaticProgramTheClockThatItsSettingsSay) {
  PtyOptions options;
  options.env = {"TZ=UTC"};
  PtySession probe(Probe, options);
  ASSERT_TRUE(probe.waitforend());
  ASSERT_EQ(0, probe.wait());
  const std::string &shown = probe.output();
  // A fixed start and one second more at each reading, as libfaketime's
  // "@2026-01-01 00:00:00 i1" that the session sets.
  EXPECT_EQ(NewYear, reading(shown, "time")) << shown;
  EXPECT_EQ(NewYear + 1, reading(shown, "realtime")) << shown;
  EXPECT_EQ(NewYear + 2, reading(shown, "timeofday")) << shown;
  EXPECT_EQ(probe.pid(), reading(shown, "pid"))
      << "the program runs in the process that the session started";
}

// A program started sleepable runs on the true clocks until its clocks are
// moved on: by a sleep of the machine, which the wall clock and
// CLOCK_BOOTTIME count and CLOCK_MONOTONIC does not, or by a stop of the
// process, which all of them count. Moved while the program is stopped,
// as the tests of a sleep in the middle of a move do.
TEST(FakeClock, ASleepMovesTheBootClockAndNotTheMonotonicOne) {
  struct Moved {
    bool asleep;
    bool monotonic; // CLOCK_MONOTONIC moved on too
  };
  const long Hour = 3600;
  for (const Moved moved : {Moved{true, false}, Moved{false, true}}) {
    SCOPED_TRACE(moved.asleep ? "asleep" : "stopped");
    PtyOptions options;
    options.sleepable = true;
    options.args = {"later"};
    PtySession probe(Probe, options);
    ASSERT_TRUE(probe.waitfor("ready")) << probe.output();
    ASSERT_EQ(0, kill(probe.pid(), SIGSTOP));
    ASSERT_TRUE(moveclocks(probe.pid(), Hour, moved.asleep));
    ASSERT_EQ(0, kill(probe.pid(), SIGCONT));
    probe.type("\n");
    ASSERT_TRUE(probe.waitforend()) << probe.output();
    ASSERT_EQ(0, probe.wait());
    const std::string &shown = probe.output();
    // A few true seconds at most pass between the readings.
    for (const char *clock : {"realtime", "boottime"}) {
      EXPECT_LE(Hour, reading(shown, clock)) << clock << "\n" << shown;
      EXPECT_GT(Hour + 60, reading(shown, clock)) << clock << "\n" << shown;
    }
    long long monotonic = reading(shown, "monotonic");
    EXPECT_EQ(moved.monotonic, monotonic >= Hour) << shown;
    EXPECT_LE(0, monotonic) << shown;
    EXPECT_GT(Hour + 60, monotonic) << shown;
  }
}

// Moved again, the clocks go further on: half an hour of a sleep and then
// half an hour of a stop, asked of a program that runs (it waits for its
// input) make an hour on the wall clock and CLOCK_BOOTTIME, and half an
// hour on CLOCK_MONOTONIC.
TEST(FakeClock, MovedAgainTheClocksGoFurtherOn) {
  const long Half = 1800;
  PtyOptions options;
  options.sleepable = true;
  options.args = {"later"};
  PtySession probe(Probe, options);
  ASSERT_TRUE(probe.waitfor("ready")) << probe.output();
  ASSERT_TRUE(moveclocks(probe.pid(), Half, true));
  ASSERT_TRUE(moveclocks(probe.pid(), Half, false));
  probe.type("\n");
  ASSERT_TRUE(probe.waitforend()) << probe.output();
  ASSERT_EQ(0, probe.wait());
  const std::string &shown = probe.output();
  for (const char *clock : {"realtime", "boottime"}) {
    EXPECT_LE(2 * Half, reading(shown, clock)) << clock << "\n" << shown;
    EXPECT_GT(2 * Half + 60, reading(shown, clock)) << clock << "\n" << shown;
  }
  EXPECT_LE(Half, reading(shown, "monotonic")) << shown;
  EXPECT_GT(Half + 60, reading(shown, "monotonic")) << shown;
}

struct Setting {
  const char *faketime;
  long long firstfromnow; // the first reading less the true time
  long long step;         // between one reading and the next
};

TEST(FakeClock, OffsetsAndStepsAsLibfaketimeReadsThem) {
  const std::vector<Setting> settings = {
      {"+86400", 86400, 0}, {"-3600 i10", -3600, 10}, {"+0 i2", 0, 2}};
  for (const Setting &setting : settings) {
    long long before = static_cast<long long>(time(nullptr));
    ShellResult run = runshell("FAKETIME='" + std::string(setting.faketime) +
                               "' " + FakeClock + " " + Probe);
    long long after = static_cast<long long>(time(nullptr));
    ASSERT_EQ(0, run.status) << setting.faketime << ": " << run.output;
    long long first = reading(run.output, "time");
    EXPECT_GE(first, before + setting.firstfromnow) << setting.faketime;
    EXPECT_LE(first, after + setting.firstfromnow) << setting.faketime;
    long long second = reading(run.output, "realtime");
    long long third = reading(run.output, "timeofday");
    // Whole seconds: a step of 0 may still cross a second of the true
    // clock.
    EXPECT_GE(second - first, setting.step) << setting.faketime;
    EXPECT_LE(second - first, setting.step + 1) << setting.faketime;
    EXPECT_GE(third - second, setting.step) << setting.faketime;
    EXPECT_LE(third - second, setting.step + 1) << setting.faketime;
  }
}

TEST(FakeClock, RefusesSettingsItDoesNotKnowWithOneLine) {
  struct Refusal {
    const char *faketime;
    const char *said;
  };
  const std::vector<Refusal> refusals = {
      {"tomorrow", "fakeclock: FAKETIME must begin with @, + or -\n"},
      {"@2026-13-45", "fakeclock: FAKETIME: no date and time after @\n"},
      {"+0 y2",
       "fakeclock: FAKETIME: after the start only \" iSECONDS\" and \" "
       "xRATE\"\n"},
      {"+0 x0",
       "fakeclock: FAKETIME: after the start only \" iSECONDS\" and \" "
       "xRATE\"\n"}};
  for (const Refusal &refusal : refusals) {
    ShellResult run = runshell("FAKETIME='" + std::string(refusal.faketime) +
                               "' " + FakeClock + " " + Probe);
    EXPECT_EQ(2, run.status) << refusal.faketime;
    EXPECT_EQ(refusal.said, run.output) << refusal.faketime;
  }
}

} // namespace
