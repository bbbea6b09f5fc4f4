// Programs killed with SIGKILL at random moments: a copy of `client` while
// it places its ships or drops a bomb, with another copy placing ships at
// the same time, and `newgame` while it sets up a game over an old one.
// After every kill each game file still has its layout, nothing that
// another copy saved is lost, a move is there whole or not at all as any
// copy sees it (once it has taken the game lock, which breaks the killed
// copy's lock and makes the move in its journal), a set-up leaves every
// file wholly old or wholly new, and the game can go on.
//
// The moment of each kill is counted in the program's own progress: right
// after its n-th change to a file (a file made, written, renamed, removed,
// cut or given its permissions), followed call by call. The first run of
// each kind lets the whole step happen and counts its changes (a copy is
// killed as it waits for its next entry, newgame ends by itself); the kill
// points of the later runs go from 0 (before any change) to that count,
// every one of them in every round of that many runs, in an order that the
// generator shuffles. So each outcome that a kill can leave happens, and
// the test checks that it did. The generator's seed is fixed
// (RELIABILITY_SEED changes it) and printed with the figures;
// RELIABILITY_RUNS sets the runs of each kind (never fewer than one for
// every kill point).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <poll.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "sharedfolder.h"
#include "temporary.h"

namespace {

// When to kill: right after this many changes to files by the program,
// counted from the moment it was given its entry (or started).
struct KillPlan {
  int changes;
};

// Past every change: the whole step happens.
const int WholeStep = std::numeric_limits<int>::max();

// Kills the program (followed since before its entry) as planned and
// waits for it, so that its lock is seen to be stale at once; the number
// of changes it made. A gate that it left in `folder` (killed in the moment
// of making the lock) names nobody, and is judged by its age alone, five
// seconds: its time is set a minute back, as if the other copies had
// waited for it that long, so that the next copy that looks at its age
// (within a second of finding it taken) removes it.
int killat(PtySession &program, const KillPlan &plan,
           const std::string &folder) {
  int made = program.killatchange(plan.changes);
  EXPECT_LE(0, made) << "the program stalled";
  program.wait();
  settimeback(folder + "/" + GateFolder, 60);
  return made;
}

std::string cells(const std::vector<int> &ship) {
  std::string typed;
  for (int n : ship)
    typed += std::to_string(n / 10) + " " + std::to_string(n % 10) + " ";
  return typed;
}

// Three free cells of `map` (and not in `taken`), picked by `random`.
std::vector<int> pickcells(const std::string &map, std::vector<int> &taken,
                           std::mt19937 &random) {
  std::vector<int> free;
  for (int n = 0; n < 100; n++)
    if (map[static_cast<std::size_t>(n)] == '0' &&
        std::find(taken.begin(), taken.end(), n) == taken.end())
      free.push_back(n);
  std::shuffle(free.begin(), free.end(), random);
  free.resize(3);
  taken.insert(taken.end(), free.begin(), free.end());
  return free;
}

// Names in the folder other than the five game files and the set-up's
// identity that newgame writes beside them.
std::vector<std::string> strays(const std::string &folder) {
  std::vector<std::string> others;
  for (const std::string &name : listfolder(folder))
    if (!gamefoldername(name))
      others.push_back(name);
  return others;
}

bool holds(const std::string &map, const std::vector<int> &ship, char owner) {
  for (int n : ship)
    if (map[static_cast<std::size_t>(n)] != owner)
      return false;
  return true;
}

// With CRASH_SHARE=smb every run is made in a folder of its own on an SMB
// share, as one machine sees it: a Samba server of the test's own on
// 127.0.0.1 and an smbnetfs mount of its share (tests/network/
// smb-folder.sh), where the lock is made inside its gate, an open file can
// be neither removed nor renamed, and a removal reaches the server a
// moment after its call.
SharedFolder share;
bool onshare = false;
bool sharestarted = false;
bool shareunavailable = false;
std::string sharefailure;
int runfolders = 0;

std::string runfolder() {
  if (!onshare)
    return makefolder();
  std::string folder = share.machine[0] + "/run" + std::to_string(++runfolders);
  return mkdir(folder.c_str(), 0777) == 0 ? folder : std::string();
}

class Crash : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const char *kind = std::getenv("CRASH_SHARE");
    onshare = kind && std::string(kind) == "smb";
    if (onshare)
      sharestarted =
          startsharedfolder(share, sharefailure, shareunavailable, ShareSmb);
  }
  static void TearDownTestSuite() {
    if (sharestarted && !stopsharedfolder(share))
      ADD_FAILURE() << "the shared folder did not stop";
  }
  void SetUp() override {
    if (onshare && shareunavailable)
      GTEST_SKIP() << "no SMB folder on this machine (Samba, smbnetfs and "
                      "/dev/fuse are needed):\n"
                   << sharefailure;
    ASSERT_TRUE(!onshare || sharestarted)
        << "the shared folder did not start:\n"
        << sharefailure;
    folder = runfolder();
    ASSERT_FALSE(folder.empty());
    random.seed(
        reliabilityseed() ^
        std::hash<std::string>()(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override { removefolder(folder); }
  void fresh() {
    removefolder(folder);
    folder = runfolder();
  }
  // A new empty folder, and when to kill in run `run`: in the first run
  // after the whole step, later at the points 0 to `most` (the changes of
  // the whole step), in a shuffled order, round after round.
  KillPlan newrun(int run) {
    fresh();
    if (run == 0)
      return {WholeStep};
    if (points.empty()) {
      for (int n = 0; n <= most; n++)
        points.push_back(n);
      std::shuffle(points.begin(), points.end(), random);
    }
    KillPlan chosen = {points.back()};
    points.pop_back();
    return chosen;
  }
  // After run `run`, whose kill came after `made` changes: true while more
  // runs are to come, as many as asked and at least one for every point.
  bool another(int run, int made) {
    if (run == 0)
      most = made < 0 ? 0 : made;
    return run + 1 < std::max(reliabilityruns(100), most + 2);
  }
  static std::string trace(int run, const KillPlan &chosen) {
    return "run " + std::to_string(run) + ", kill after " +
           (chosen.changes == WholeStep
                ? std::string("the whole step")
                : std::to_string(chosen.changes) + " changes");
  }
  // Three fleets of three ships on distinct cells; `taken` gets them all.
  std::vector<std::vector<int>> fleets(std::vector<int> &taken) {
    std::string empty(100, '0');
    std::vector<std::vector<int>> chosen;
    for (int player = 0; player < 3; player++)
      chosen.push_back(pickcells(empty, taken, random));
    return chosen;
  }
  void report(const std::string &what) {
    std::cout << "crash " << what << "; seed " << reliabilityseed()
              << std::endl;
    RecordProperty("figures", what);
  }

  // After a kill: the game lock (and the gate held for the moment of
  // making it, or a clock probe made to judge a lock's or a gate's age) is
  // all that may be left besides the game files; every copy's next taking
  // of the lock (the test's own here) breaks it, and what a copy that ended
  // left is removed as it ends (clearlockleftovers): nothing is left then. True
  // when the program was killed holding the lock: a lock was left, or `other`
  // (when given) found it and removed it. A lock that another copy is breaking
  // meanwhile stands under a temporary name until its breaker removes it, a
  // moment later.
  bool settleafterkill(const PtySession *other = nullptr) {
    bool removed =
        other && other->output().find(LockRemoved) != std::string::npos;
    std::vector<std::string> left = strays(folder);
    for (const std::string &name : left)
      EXPECT_TRUE(name == LockFile || name == GateFolder ||
                  temporaryowner(name.c_str(), LockFile) >= 0 ||
                  temporaryowner(name.c_str(), ProbeBase) >= 0)
          << name;
    settlelock(folder);
    EXPECT_TRUE(nothingleft());
    return !left.empty() || removed;
  }

  // True once nothing but the game files is left in the folder: a lock
  // that a copy broke is removed by that copy a moment after it moved it
  // aside. Waits five seconds at most.
  bool nothingleft() {
    for (int waited = 0; waited < 5000; waited += 10) {
      if (strays(folder).empty())
        return true;
      poll(nullptr, 0, 10);
    }
    return strays(folder).empty();
  }

  // Plays the game on to its end, as its players would: the player whose
  // turn it is bombs the next cell of player 3's fleet (`victim`), or water
  // on player 3's own turn, until player 3 is out; then every copy is woken
  // (one that gets its turn bombs water once more) and ends with status 0.
  // `copies` holds the copy of each player, player 1 first; the copy of
  // player `atprompt` shows the bombing prompt, the others wait for a key.
  void playtoend(const std::vector<PtySession *> &copies,
                 const std::vector<int> &victim, int atprompt) {
    for (int move = 0; move < 40; move++) {
      std::string hits = readfile(folder, HitFile);
      if (std::count(hits.begin(), hits.end(), '3') >= 3)
        break;
      int turn = readfile(folder, TurnFile)[0] - '0';
      ASSERT_TRUE(turn >= 1 && turn <= 3) << turn;
      PtySession &player = *copies[static_cast<std::size_t>(turn - 1)];
      if (turn != atprompt) {
        wake(player);
        ASSERT_TRUE(player.waitfor(BombPrompt)) << player.output();
      }
      atprompt = 0;
      int target = water();
      for (int n : victim)
        if (turn != 3 && hits[static_cast<std::size_t>(n)] == '0') {
          target = n;
          break;
        }
      player.type(cell(target / 10, target % 10));
      ASSERT_TRUE(player.waitfor(Waiting)) << player.output();
    }
    for (PtySession *player : copies) {
      wake(*player);
      if (player->waitforany({BombPrompt}, 2000) == 0) {
        int target = water();
        player->type(cell(target / 10, target % 10));
      }
      EXPECT_EQ(0, finish(*player)) << player->output();
    }
  }
  // A cell that holds no ship and has not been bombed.
  int water() {
    std::string ships = readfile(folder, ShipFile);
    std::string hits = readfile(folder, HitFile);
    for (int n = 0; n < 100; n++)
      if (ships[static_cast<std::size_t>(n)] == '0' &&
          hits[static_cast<std::size_t>(n)] == '0')
        return n;
    return 0;
  }

  std::string folder;
  std::mt19937 random;
  std::vector<int> points; // kill points not yet taken in this round
  int most = 0;            // the changes of the whole step
};

// A copy killed while it places its ships, with another copy placing at
// the same time and a third one that placed before.
TEST_F(Crash, KilledWhilePlacing) {
  int runs = 0;
  int written = 0, notwritten = 0, holding = 0, ended = 0;
  for (int run = 0, more = 1; more; run++) {
    KillPlan chosen = newrun(run);
    SCOPED_TRACE(trace(run, chosen));
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz", "pqr"}));
    std::vector<int> taken;
    std::vector<std::vector<int>> ships = fleets(taken);
    const std::vector<int> &first = ships[0];
    const std::vector<int> &victim = ships[1];
    const std::vector<int> &other = ships[2];

    std::unique_ptr<PtySession> a = startclient(folder);
    ASSERT_TRUE(join(*a, "abc", cells(first)));
    std::unique_ptr<PtySession> v = startclient(folder);
    std::unique_ptr<PtySession> w = startclient(folder);
    ASSERT_TRUE(v->waitfor(IdPrompt));
    v->type("xyz\n");
    ASSERT_TRUE(v->waitfor(PlacePrompt));
    ASSERT_TRUE(w->waitfor(IdPrompt));
    w->type("pqr\n");
    ASSERT_TRUE(w->waitfor(PlacePrompt));
    std::string before =
        readfile(folder, HitFile) + readfile(folder, TurnFile) +
        readfile(folder, PlayerListFile) + readfile(folder, PlayerCountFile);

    ASSERT_TRUE(v->follow()) << "the copy cannot be followed (ptrace)";
    w->type(cells(other) + "\n");
    v->type(cells(victim) + "\n");
    more = another(run, killat(*v, chosen, folder));
    runs = run + 1;
    // A lock left empty by the kill is judged stale by its age alone.
    ASSERT_TRUE(w->waitfor(FirstWait, 30000)) << w->output();

    holding += settleafterkill(w.get());

    ASSERT_EQ("", layoutfault(folder));
    std::string map = readfile(folder, ShipFile);
    EXPECT_TRUE(holds(map, first, '1')) << map;
    EXPECT_TRUE(holds(map, other, '3')) << "the other copy's ships: " << map;
    bool all = holds(map, victim, '2');
    EXPECT_TRUE(all || holds(map, victim, '0')) << "ships half placed: " << map;
    EXPECT_EQ(all ? 3 : 0, std::count(map.begin(), map.end(), '2')) << map;
    written += all;
    notwritten += !all;
    EXPECT_EQ(before, readfile(folder, HitFile) + readfile(folder, TurnFile) +
                          readfile(folder, PlayerListFile) +
                          readfile(folder, PlayerCountFile));

    // The player starts again: it rejoins with its ships when they were
    // written, and places three otherwise; the game is played to its end.
    std::vector<int> again = pickcells(map, taken, random);
    std::unique_ptr<PtySession> v2 = startclient(folder);
    if (all) {
      ASSERT_TRUE(rejoin(*v2, "xyz")) << v2->output();
    } else {
      ASSERT_TRUE(join(*v2, "xyz", cells(again))) << v2->output();
    }
    std::string fleet = readfile(folder, ShipFile);
    EXPECT_TRUE(holds(fleet, all ? victim : again, '2')) << fleet;
    EXPECT_EQ(3, std::count(fleet.begin(), fleet.end(), '2')) << fleet;
    ASSERT_TRUE(a->waitfor(BombPrompt)) << a->output();
    ASSERT_NO_FATAL_FAILURE(playtoend({a.get(), v2.get(), w.get()}, other, 1));
    EXPECT_TRUE(nothingleft());
    ended++;
  }
  report("placing: " + std::to_string(runs) + " runs, " + std::to_string(runs) +
         " kills, the whole step " + std::to_string(most) +
         " changes; ships written " + std::to_string(written) +
         ", not written " + std::to_string(notwritten) +
         ", killed holding the lock " + std::to_string(holding) +
         " (each broken by the next copy); games played to their end after "
         "the restart " +
         std::to_string(ended));
  EXPECT_LT(0, written) << "no kill came after the ships were written";
  EXPECT_LT(0, notwritten) << "no kill came before the ships were written";
  EXPECT_LT(0, holding) << "no kill came while the copy held the lock";
}

// A copy killed while it drops a bomb, with another copy placing its ships
// at the same time.
TEST_F(Crash, KilledWhileBombing) {
  int runs = 0;
  int bombed = 0, passed = 0, untouched = 0, holding = 0, ended = 0;
  for (int run = 0, more = 1; more; run++) {
    KillPlan chosen = newrun(run);
    SCOPED_TRACE(trace(run, chosen));
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz", "pqr"}));
    std::vector<int> taken;
    std::vector<std::vector<int>> ships = fleets(taken);
    const std::vector<int> &first = ships[0];
    const std::vector<int> &second = ships[1];
    const std::vector<int> &third = ships[2];
    // The bomb falls anywhere but on the bomber's own ships, and not where
    // the third player is placing (a cell bombed first would be refused to
    // that player).
    std::vector<int> targets;
    for (int n = 0; n < 100; n++)
      if (std::find(first.begin(), first.end(), n) == first.end() &&
          std::find(third.begin(), third.end(), n) == third.end())
        targets.push_back(n);
    int target = targets[std::uniform_int_distribution<std::size_t>(
        0, targets.size() - 1)(random)];

    std::unique_ptr<PtySession> a = startclient(folder);
    ASSERT_TRUE(join(*a, "abc", cells(first)));
    std::unique_ptr<PtySession> b = startclient(folder);
    ASSERT_TRUE(join(*b, "xyz", cells(second)));
    std::unique_ptr<PtySession> c = startclient(folder);
    ASSERT_TRUE(c->waitfor(IdPrompt));
    c->type("pqr\n");
    ASSERT_TRUE(c->waitfor(PlacePrompt));
    ASSERT_TRUE(a->waitfor(BombPrompt));
    std::string hitbefore = readfile(folder, HitFile);

    ASSERT_TRUE(a->follow()) << "the copy cannot be followed (ptrace)";
    c->type(cells(third) + "\n");
    a->type(cell(target / 10, target % 10));
    more = another(run, killat(*a, chosen, folder));
    runs = run + 1;
    ASSERT_TRUE(c->waitfor(FirstWait, 30000)) << c->output();
    holding += settleafterkill(c.get());

    ASSERT_EQ("", layoutfault(folder));
    std::string map = readfile(folder, ShipFile);
    EXPECT_TRUE(holds(map, first, '1') && holds(map, second, '2') &&
                holds(map, third, '3'))
        << "a player's ships are lost: " << map;
    EXPECT_EQ(91, std::count(map.begin(), map.end(), '0')) << map;
    std::string hits = readfile(folder, HitFile);
    std::string turn = readfile(folder, TurnFile);
    std::size_t at = static_cast<std::size_t>(target);
    bool recorded = hits != hitbefore;
    if (recorded) {
      EXPECT_EQ(hitbefore.substr(0, at) + hits[at] + hitbefore.substr(at + 1),
                hits)
          << "more than the one bomb changed";
      char owner = map[at];
      EXPECT_TRUE(hits[at] == '9' || (owner != '0' && hits[at] == owner))
          << "the bomb at " << at << " is recorded as " << hits[at];
    }
    // The whole move (the bomb and the turn passed) or none of it.
    EXPECT_TRUE((turn == "1" && !recorded) || (turn == "2" && recorded))
        << "turn " << turn << " with the bomb "
        << (recorded ? "recorded" : "not recorded");
    bombed += recorded && turn == "1";
    passed += turn == "2";
    untouched += !recorded;

    // The bomber starts again and rejoins with its ships: it has the turn
    // still, or the next player has it; and the game is played to its end.
    std::unique_ptr<PtySession> a2 = startclient(folder);
    ASSERT_TRUE(rejoin(*a2, "abc")) << a2->output();
    if (turn == "2") {
      wake(*b);
      EXPECT_TRUE(b->waitfor(BombPrompt)) << b->output();
    } else {
      EXPECT_TRUE(a2->waitfor(BombPrompt)) << a2->output();
    }
    ASSERT_NO_FATAL_FAILURE(
        playtoend({a2.get(), b.get(), c.get()}, third, turn == "2" ? 2 : 1));
    EXPECT_TRUE(nothingleft());
    ended++;
  }
  report("bombing: " + std::to_string(runs) + " runs, " + std::to_string(runs) +
         " kills, the whole step " + std::to_string(most) +
         " changes; turn passed " + std::to_string(passed) +
         ", bomb saved but turn not passed " + std::to_string(bombed) +
         ", nothing written " + std::to_string(untouched) +
         ", killed holding the lock " + std::to_string(holding) +
         " (each broken by the next copy); games played to their end after "
         "the restart " +
         std::to_string(ended));
  EXPECT_LT(0, passed) << "no kill came after the turn was passed";
  EXPECT_LT(0, untouched) << "no kill came before the bomb was saved";
  EXPECT_LT(0, holding) << "no kill came while the copy held the lock";
}

// A copy killed at each write of its moves, stopped there first by its
// follower, the write held back (writeofamove): before the journal of its
// placing (write 1), before each of its three ship cells (2 to 4), before
// the journal of its bomb (5), before the bombed cell (6) and before the
// turn (7). Once the
// next copy has taken the lock (here the test's own taking), the move is
// there whole when its journal was written, and not at all otherwise; the
// other player then has the turn when the bomb was made, or the killed
// player's new copy has it still.
TEST_F(Crash, KilledAtEachWriteOfAMove) {
  const std::string ships = mapwith({{0, 0}, {0, 1}, {0, 2}}, '1',
                                    mapwith({{1, 0}, {1, 1}, {1, 2}}, '2'));
  for (int write = 1; write <= 7; write++) {
    SCOPED_TRACE("killed before write " + std::to_string(write));
    fresh();
    ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
    std::unique_ptr<PtySession> other = startclient(folder);
    ASSERT_TRUE(join(*other, "xyz", "1 0 1 1 1 2"));
    std::unique_ptr<PtySession> victim = startclient(folder);
    ASSERT_TRUE(victim->waitfor(IdPrompt));
    victim->type("abc\n");
    ASSERT_TRUE(victim->waitfor(PlacePrompt));
    // The placing makes writes 1 to 4, the bomb 5 to 7.
    int inmove = write;
    if (write > 4) {
      victim->type("0 0 0 1 0 2\n");
      ASSERT_TRUE(victim->waitfor(BombPrompt)) << victim->output();
      inmove = write - 4;
    }
    ASSERT_TRUE(victim->follow()) << "the copy cannot be followed (ptrace)";
    victim->type(write > 4 ? cell(5, 5) : "0 0 0 1 0 2\n");
    ASSERT_EQ(inmove - 1, victim->stopatwrite(inmove, writeofamove))
        << victim->output();
    ASSERT_TRUE(waitstopped(victim->pid())) << victim->output();
    kill(victim->pid(), SIGKILL);
    victim->wait();
    EXPECT_TRUE(settleafterkill());

    bool placed = write > 1;
    bool bombed = write > 5;
    std::string map = readfile(folder, ShipFile);
    EXPECT_EQ(placed ? ships : mapwith({{1, 0}, {1, 1}, {1, 2}}, '2'), map);
    EXPECT_EQ(bombed ? mapwith({{5, 5}}, '9') : std::string(100, '0'),
              readfile(folder, HitFile));
    EXPECT_EQ(bombed ? "2" : "1", readfile(folder, TurnFile));
    EXPECT_EQ("", layoutfault(folder));

    // The game goes on: the killed player starts again, and rejoins with
    // its ships when they were placed.
    std::unique_ptr<PtySession> again = startclient(folder);
    if (placed) {
      ASSERT_TRUE(rejoin(*again, "abc")) << again->output();
    } else {
      ASSERT_TRUE(join(*again, "abc", "2 0 2 1 2 2")) << again->output();
    }
    if (bombed) {
      wake(*other);
      EXPECT_TRUE(other->waitfor(BombPrompt)) << other->output();
    } else {
      EXPECT_TRUE(again->waitfor(BombPrompt)) << again->output();
    }
  }
}

// A copy killed after making the game lock but before writing its name
// into it leaves an empty lock, which names no holder whose death could be
// seen. A holder writes its name at once, so an empty lock a few seconds
// old is broken at once, and the game does not wait for it.
TEST_F(Crash, EmptyLockOfACopyKilledWhileMakingIt) {
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  writefile(folder, LockFile, "");
  struct timespec times[2];
  ASSERT_EQ(0, clock_gettime(CLOCK_REALTIME, &times[0]));
  times[0].tv_sec -= 5;
  times[1] = times[0];
  ASSERT_EQ(0,
            utimensat(AT_FDCWD, (folder + "/" + LockFile).c_str(), times, 0));
  std::unique_ptr<PtySession> copy = startclient(folder);
  ASSERT_TRUE(join(*copy, "abc", "1 1 2 2 3 3")) << copy->output();
  EXPECT_NE(std::string::npos,
            copy->output().find(LockRemoved +
                                " before it wrote its name (the lock was "
                                "empty)"))
      << copy->output();
  EXPECT_EQ(std::string::npos, copy->output().find(LockWait)) << copy->output();
  EXPECT_TRUE(nothingleft());
}

// newgame killed while it sets up a new game over an old one.
TEST_F(Crash, KilledWhileSettingUp) {
  int runs = 0;
  int allold = 0, allnew = 0, mixed = 0, strayfiles = 0, lockleft = 0;
  const std::vector<std::string> args = {"--force", "--first", "2",
                                         "pqr",     "stu",     "vwx"};
  const std::vector<std::string> newfiles = {
      "pqrstuvwx", "3", std::string(100, '0'), std::string(100, '0'), "2"};
  for (int run = 0, more = 1; more; run++) {
    KillPlan chosen = newrun(run);
    SCOPED_TRACE(trace(run, chosen));
    // The old game: two players, ships placed, one bomb dropped.
    std::vector<std::string> oldfiles = {"abcxyz", "2",
                                         mapwith({{1, 1}, {2, 2}, {3, 3}}, '1'),
                                         mapwith({{1, 1}}, '1'), "2"};
    std::string ships = oldfiles[2];
    for (int n : {44, 55, 66})
      ships[static_cast<std::size_t>(n)] = '2';
    oldfiles[2] = ships;
    for (std::size_t f = 0; f < 5; f++)
      writefile(folder, GameFileNames[f], oldfiles[f]);

    PtyOptions followed;
    followed.followed = true;
    std::unique_ptr<PtySession> setup =
        startin(folder, "newgame", args, followed);
    more = another(run, killat(*setup, chosen, folder));
    runs = run + 1;

    int old = 0, made = 0;
    for (std::size_t f = 0; f < 5; f++) {
      std::string now = readfile(folder, GameFileNames[f]);
      EXPECT_TRUE(now == oldfiles[f] || now == newfiles[f])
          << GameFileNames[f] << " is neither old nor new: \"" << now << "\"";
      old += now == oldfiles[f];
      made += now == newfiles[f];
    }
    allold += old == 5;
    allnew += made == 5;
    mixed += old != 5 && made != 5;
    bool lock = false;
    bool stray = false;
    for (const std::string &name : strays(folder)) {
      // The lock, and the gate held for the moment of making it, are left
      // by a set-up killed while it had them; the next one removes both.
      bool locking = name == LockFile || name == GateFolder;
      lock = lock || locking;
      stray = stray || !locking;
      EXPECT_TRUE(locking || (name[0] == '.' && name.size() > 4 &&
                              name.compare(name.size() - 4, 4, ".tmp") == 0))
          << "left behind: " << name;
    }
    lockleft += lock;
    strayfiles += stray;

    // Set up again: the dead set-up's lock is no obstacle, and its
    // temporary files are gone after it.
    ASSERT_EQ(0, runnewgame(folder, args));
    for (std::size_t f = 0; f < 5; f++)
      EXPECT_EQ(newfiles[f], readfile(folder, GameFileNames[f]));
    EXPECT_EQ(strays(folder), std::vector<std::string>{});
  }
  report("setting up: " + std::to_string(runs) + " runs, " +
         std::to_string(runs) + " kills, the whole step " +
         std::to_string(most) + " changes; all files old " +
         std::to_string(allold) + ", all new " + std::to_string(allnew) +
         ", some old and some new " + std::to_string(mixed) +
         ", temporary files left " + std::to_string(strayfiles) +
         ", lock left " + std::to_string(lockleft));
  EXPECT_LT(0, allold) << "no kill came before the first file was replaced";
  EXPECT_LT(0, allnew) << "no kill came after the last file was replaced";
  EXPECT_LT(0, mixed) << "no kill came between two files replaced";
  EXPECT_LT(0, strayfiles) << "no kill came while a temporary file was there";
  EXPECT_LT(0, lockleft) << "no kill came while newgame held the lock";
}

} // namespace
