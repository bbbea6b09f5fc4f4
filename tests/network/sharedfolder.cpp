#include "sharedfolder.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

bool startsharedfolder(SharedFolder &folder, std::string &failure,
                       bool &nofuse) {
  failure.clear();
  nofuse = false;
  std::string command = std::string(NETWORK_HARNESS) + " start 2>&1";
  std::FILE *harness = popen(command.c_str(), "r");
  if (!harness) {
    failure = "cannot run " NETWORK_HARNESS;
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
    nofuse = failure.find("/dev/fuse is missing") != std::string::npos;
    return false;
  }
  folder.machine[0] = lines[0];
  folder.machine[1] = lines[1];
  folder.served = lines[2];
  return true;
}

bool stopsharedfolder(const SharedFolder &folder) {
  if (folder.served.empty())
    return true;
  std::string command =
      std::string(NETWORK_HARNESS) + " stop '" + folder.served + "'";
  return std::system(command.c_str()) == 0;
}
