#include "folder.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

std::string makefolder() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/clientgame.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    return "";
  return name.data();
}

void removefolder(const std::string &folder) {
  if (folder.size() < 8)
    return;
  for (const std::string &name : listfolder(folder)) {
    std::string path = folder + "/" + name;
    if (std::remove(path.c_str()) != 0)
      removefolder(path);
  }
  std::remove(folder.c_str());
}

void writefile(const std::string &folder, const std::string &name,
               const std::string &content) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string readfile(const std::string &folder, const std::string &name) {
  std::ifstream in(folder + "/" + name, std::ios::binary);
  if (!in)
    return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

void setupgame(const std::string &folder, const std::vector<std::string> &ids,
               int first) {
  std::string list;
  for (const std::string &id : ids)
    list += id;
  writefile(folder, "username.txt", list);
  writefile(folder, "lop.txt", std::to_string(ids.size()));
  writefile(folder, "mat.txt", std::string(100, '0'));
  writefile(folder, "hit.txt", std::string(100, '0'));
  writefile(folder, "chance.txt", std::to_string(first));
}

std::vector<std::string> listfolder(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return names;
  while (struct dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string mapwith(const std::vector<std::pair<int, int>> &cells, char value,
                    std::string base) {
  for (const auto &cell : cells)
    base[static_cast<std::size_t>(cell.first * 10 + cell.second)] = value;
  return base;
}

void InGameFolder::SetUp() {
  folder = makefolder();
  ASSERT_FALSE(folder.empty());
  char here[4096];
  ASSERT_NE(nullptr, getcwd(here, sizeof here));
  back = here;
  ASSERT_EQ(0, chdir(folder.c_str()));
  setupgame(folder, {"abc", "xyz", "pqr"});
}

void InGameFolder::TearDown() {
  EXPECT_EQ(0, chdir(back.c_str()));
  removefolder(folder);
}
