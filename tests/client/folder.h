// Temporary game folders as test fixtures for the client's tests.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "programs.h"
#include "testfiles.h"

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

// Runs each test with a new empty folder of its own.
class GameFolderTest : public ::testing::Test {
protected:
  void SetUp() override { fresh(); }
  void TearDown() override { removefolder(folder); }
  // Puts a new empty folder in the place of the last one.
  void fresh();
  std::string file(const std::string &name) { return readfile(folder, name); }

  std::string folder;
};
