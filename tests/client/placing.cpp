#include "placing.h"

#include <memory>

#include <unistd.h>

#include "folder.h"
#include "temporary.h"

namespace {

int count(const std::string &map, char value) {
  int found = 0;
  for (char ch : map)
    if (ch == value)
      found++;
  return found;
}

// The copies are ended with SIGKILL as soon as the round is judged. A live
// copy may then still be breaking a lock that it found old (on a busy
// machine a copy held up for a second between making the lock and writing
// its name in it loses it so): it is given the moment that takes, five
// seconds at most, so that the round cuts off no step of a live copy.
void settle(const std::string &folder) {
  for (int waited = 0; waited < 5000; waited += 10) {
    bool breaking = false;
    for (const std::string &name : listfolder(folder))
      breaking = breaking || name == BreakFile ||
                 temporaryowner(name.c_str(), LockFile) >= 0;
    if (!breaking)
      return;
    usleep(10000);
  }
}

} // namespace

PlacingRound placeeight(const std::vector<std::string> &folders, bool samecell,
                        int killed, int killpoint) {
  PlacingRound result = {"", false, false, 0};
  const int copies = 8;
  const std::string &folder = folders[0];
  if (runnewgame(folder, {"aaa", "bbb", "ccc", "ddd", "eee", "fff", "ggg",
                          "hhh"}) != 0) {
    result.problem = "newgame failed";
    return result;
  }
  std::vector<std::unique_ptr<PtySession>> players;
  for (int k = 0; k < copies; k++)
    players.push_back(startclient(folders[k % folders.size()]));
  for (int k = 0; k < copies; k++) {
    if (!players[k]->waitfor(IdPrompt)) {
      result.problem = "no iD prompt for copy " + std::to_string(k);
      return result;
    }
    players[k]->type(std::string(3, static_cast<char>('a' + k)) + "\n");
  }
  for (int k = 0; k < copies; k++)
    if (!players[k]->waitfor(PlacePrompt)) {
      result.problem = "copy " + std::to_string(k) +
                       " did not get to placing:\n" +
                       plaintext(players[k]->sincemark());
      return result;
    }
  // The copy to be killed is followed, and types first.
  if (killed >= 0 && !players[killed]->follow()) {
    result.problem = "the copy to be killed cannot be followed (ptrace)";
    return result;
  }
  std::vector<int> order;
  if (killed >= 0)
    order.push_back(killed);
  for (int k = 0; k < copies; k++)
    if (k != killed)
      order.push_back(k);
  for (int k : order) {
    std::string row = std::to_string(k);
    players[k]->type(row + " 0 " + row + " 1 " +
                     (samecell ? "9 9" : row + " 2") + "\n");
  }
  if (killed >= 0) {
    result.changes = players[killed]->killatchange(killpoint);
    if (result.changes < 0) {
      result.problem = "the copy to be killed stalled";
      return result;
    }
    finish(*players[killed]);
    // A gate that it left (killed in the moment of making the lock) names
    // nobody and is judged by its age alone: its time is set a minute back,
    // as if the others had waited for it that long.
    settimeback(folder + "/" + GateFolder, 60);
  }
  for (int k : order) {
    if (k == killed)
      continue;
    int seen = players[k]->waitforany({FirstWait, Retry}, 20000);
    if (seen == 1 && samecell) {
      players[k]->type("9 " + std::to_string(k) + "\n");
      seen = players[k]->waitfor(FirstWait, 20000) ? 0 : -1;
    }
    if (seen != 0) {
      result.problem = "copy " + std::to_string(k) + " did not place:\n" +
                       plaintext(players[k]->sincemark());
      return result;
    }
  }

  // A lock still there is the killed copy's: one that names it, or an
  // empty one, which names no one (it was killed between making the lock
  // and writing its name in it, and the others have not yet found it old
  // enough to break). A live copy holds the lock for a moment right after
  // its waiting text (its first look at the turn), so a lock of another
  // name is looked at again until it goes; one that stays is left behind.
  std::string lock = readfile(folder, LockFile);
  auto killedcopys = [&](const std::string &text) {
    return killed >= 0 &&
           (text.empty() ||
            text.find(" " + std::to_string(players[killed]->pid()) + " ") !=
                std::string::npos);
  };
  for (int look = 0; look < 500 && lock != "<missing>" && !killedcopys(lock);
       look++) {
    usleep(10000);
    lock = readfile(folder, LockFile);
  }
  if (lock != "<missing>" && !killedcopys(lock)) {
    result.problem = "a lock was left behind: " + lock;
    return result;
  }
  // Every copy looks at the game files only under the lock, and so breaks
  // the killed copy's lock first, making the move in its journal: the map
  // is judged as the next copy to look would see it.
  if (lock != "<missing>") {
    result.killedholding = true;
    settlelock(folder);
  }

  std::string map = readfile(folder, ShipFile);
  if (map.size() != 100) {
    result.problem =
        "the ship map holds " + std::to_string(map.size()) + " characters";
    return result;
  }
  int ships = 0;
  for (int k = 0; k < copies; k++) {
    char mine = static_cast<char>('1' + k);
    int placed = count(map, mine);
    ships += placed;
    std::size_t at = static_cast<std::size_t>(k * 10);
    bool rowok = map[at] == mine && map[at + 1] == mine;
    bool thirdok = samecell ? (map[99] == mine ||
                               map[static_cast<std::size_t>(90 + k)] == mine)
                            : map[at + 2] == mine;
    bool whole = placed == 3 && rowok && thirdok;
    if (k == killed) {
      result.killedplaced = whole;
      if (!whole && placed != 0)
        result.problem =
            "the killed copy left " + std::to_string(placed) + " ships: " + map;
    } else if (!whole) {
      result.problem =
          "player " + std::to_string(k + 1) + " lost ships: " + map;
    }
    if (!result.problem.empty())
      return result;
  }
  if (ships + count(map, '0') != 100 || (samecell && map[99] == '0' && ships))
    result.problem = "stray cells in the ship map: " + map;
  for (int k = 0; k < copies; k++)
    if (k != killed &&
        players[k]->output().find(LockRemoved) != std::string::npos)
      result.killedholding = true;
  settle(folder);
  return result;
}
