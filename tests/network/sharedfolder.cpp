/*
 * Runs one of two shell scripts to set up or take down a shared folder, and keeps the three lines
 * a start prints, the last of which the stop command hands back to the same script.
 */
#include "sharedfolder.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

bool startsharedfolder(SharedFolder &folder, std::string &failure, bool &nofuse,
                       ShareKind kind, const char *options) {
  failure.clear();
  nofuse = false;
  folder.harness = kind == ShareSmb ? SMB_HARNESS : NETWORK_HARNESS;
  // Standard error joins the pipe so that `failure` can quote it; a warning printed beside the
  // three paths makes a fourth line, and the start then counts as failed.
  std::string command = std::string(folder.harness) + " start 2>&1";
  if (options)
    command = std::string(kind == ShareSmb ? "SMBNETFS_OPTIONS='"
                                           : "SSHFS_OPTIONS='") +
              options + "' " + command;
  std::FILE *harness = popen(command.c_str(), "r");
  if (!harness) {
    failure = std::string("cannot run ") + folder.harness;
    return false;
  }
  std::vector<std::string> lines;
  char line[4096];
  while (std::fgets(line, sizeof line, harness)) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    lines.push_back(text);
  }
  int status = pclose(harness);
  if (status != 0 || lines.size() != 3) {
    for (const std::string &text : lines)
      failure += text + "\n";
    nofuse = failure.find("/dev/fuse is missing") != std::string::npos ||
             (kind == ShareSmb &&
              failure.find("is missing: run") != std::string::npos);
    return false;
  }
  folder.machine[0] = lines[0];
  folder.machine[1] = lines[1];
  folder.served = lines[2];
  return true;
}

bool stopsharedfolder(const SharedFolder &folder) {
  // A start that fails leaves `served` untouched, so a fresh folder has nothing to stop.
  if (folder.served.empty())
    return true;
  std::string command =
      std::string(folder.harness) + " stop '" + folder.served + "'";
  return std::system(command.c_str()) == 0;
}
