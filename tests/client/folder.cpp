/*
 * Makes and removes the temporary folders behind both fixtures; InGameFolder also moves the whole
 * process into its folder and back.
 */
#include "folder.h"

#include <unistd.h>

void InGameFolder::SetUp() {
  folder = makefolder();
  ASSERT_FALSE(folder.empty());
  char here[4096];
  ASSERT_NE(nullptr, getcwd(here, sizeof here));
  back = here;
  ASSERT_EQ(0, chdir(folder.c_str()));
  ASSERT_TRUE(setupgame(folder, {"abc", "xyz", "pqr"}));
}

void InGameFolder::TearDown() {
  // Leave before removing: in a deleted directory the next SetUp's getcwd would fail.
  EXPECT_EQ(0, chdir(back.c_str()));
  removefolder(folder);
}

void GameFolderTest::fresh() {
  // Empty on the first call, from SetUp.
  if (!folder.empty())
    removefolder(folder);
  folder = makefolder();
  ASSERT_FALSE(folder.empty());
}
