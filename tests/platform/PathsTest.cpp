#include <gtest/gtest.h>

#include "platform/Paths.h"

TEST(Paths, FolderOfChosenFileKeepsTheFinalSeparator) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/home/ana/fw/app.out", "/home/ana/fw/"},
      {"/app.out", "/"},
      {"/tmp/tap/app.out", "/tmp/tap/"},  // folder letters that occur in the name stay
      {"/x/notes.txt", "/x/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::FolderOfChosenFile(c.path), c.folder) << c.path;
  }
}

TEST(Paths, UnderHomeAppendsWithoutAddingASeparator) {
  EXPECT_EQ(paths::UnderHome("/opt/k/", "Algos\\VX7G\\Kernel\\Kernel.out"),
            "/opt/k/Algos/VX7G/Kernel/Kernel.out");
}
