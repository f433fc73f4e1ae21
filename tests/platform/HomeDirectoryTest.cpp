/*
 * Checks how the install folder is read from and written to the machine settings, using an
 * in-memory store so that no real settings are touched. Each test makes its own store, calls
 * home_directory::Read or Write, and compares the failure with the shared message texts. A read
 * that fails must leave the caller's string as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CMemorySettingsStore.h"
#include "platform/HomeDirectory.h"
#include "platform/SettingsNames.h"
#include "platform/SharedTexts.h"

namespace {

TEST(HomeDirectoryTest, MissingKeyAndUnusableValueHaveTheirOwnMessages) {
  CMemorySettingsStore settings;
  std::string home = "unchanged";
  const char* failure = nullptr;
  EXPECT_FALSE(home_directory::Read(settings, home, failure));
  EXPECT_STREQ(failure, shared_texts::kNoInstallKey);

  // Writing some other value creates the key, so the next read gets past the missing key and fails
  // on the missing value.
  settings.Write(SettingsScope::Machine, settings_names::kMachineKey, "Other", "x");
  EXPECT_FALSE(home_directory::Read(settings, home, failure));
  EXPECT_STREQ(failure, shared_texts::kNoInstallPath);
  EXPECT_EQ(home, "unchanged");
}

TEST(HomeDirectoryTest, AFolderTooLongForTheOldBuffersIsRefusedNotCut) {
  CMemorySettingsStore settings;
  const char* failure = nullptr;
  std::string detail;
  const std::string longest(settings_names::kMaxPathValue, 'a');
  EXPECT_TRUE(home_directory::Write(settings, longest, failure, detail));
  // One character more than kMaxPathValue is refused, and the read below shows that the earlier
  // value is still stored whole.
  EXPECT_FALSE(home_directory::Write(settings, longest + "/", failure, detail));
  EXPECT_STREQ(failure, shared_texts::kNoInstallPath);
  std::string home;
  ASSERT_TRUE(home_directory::Read(settings, home, failure));
  EXPECT_EQ(home, longest);
}

TEST(HomeDirectoryTest, AStoreThatRefusesWritesSaysWhereItCouldNotWrite) {
  CMemorySettingsStore settings;
  settings.RefuseWrites(SettingsScope::Machine);
  const char* failure = nullptr;
  std::string detail;
  EXPECT_FALSE(home_directory::Write(settings, "/opt/kestrin/", failure, detail));
  EXPECT_STREQ(failure, shared_texts::kCannotCreateInstallKey);
  EXPECT_NE(detail.find(settings.Where(SettingsScope::Machine, settings_names::kMachineKey)),
            std::string::npos);
}

}  // namespace
