// Temporary game folders for the client's tests.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// Makes a new empty folder under the system's temporary folder.
std::string makefolder();

// Removes the folder and everything in it.
void removefolder(const std::string &folder);

void writefile(const std::string &folder, const std::string &name,
               const std::string &content);

// The whole file, or "<missing>" when it cannot be read.
std::string readfile(const std::string &folder, const std::string &name);

// Puts the five game files into the starting state for these iDs.
void setupgame(const std::string &folder, const std::vector<std::string> &ids,
               int first = 1);

// The names in the folder, sorted.
std::vector<std::string> listfolder(const std::string &folder);

// A map of 100 digits with `value` at the given cells and 0 elsewhere.
std::string mapwith(const std::vector<std::pair<int, int>> &cells, char value,
                    std::string base = std::string(100, '0'));

// Runs each test in a new game folder of three players (abc, xyz, pqr),
// as the working directory.
class InGameFolder : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  std::string file(const std::string &name) { return readfile(folder, name); }
  void put(const std::string &name, const std::string &content) {
    writefile(folder, name, content);
  }

  std::string folder;
  std::string back;
};
