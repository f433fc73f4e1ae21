#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CMemorySettingsStore.h"
#include "platform/DefaultPassword.h"
#include "platform/SettingsNames.h"

namespace {

TEST(DefaultPasswordTest, ShippedValueUntilTheSettingSaysOtherwise) {
  CMemorySettingsStore settings;
  std::string password;
  std::string problem;
  ASSERT_TRUE(default_password::Read(settings, password, problem));
  EXPECT_EQ(password, "a5c3");
}

// A value that is not a password text is never read as some other word: "12345" would lock a
// board with 2345 and "zzzz" with 0000.
TEST(DefaultPasswordTest, OnlyOneToFourHexDigitsAreTaken) {
  struct Row {
    const char* stored;
    bool taken;
  };
  const std::vector<Row> table = {
      {"1f2e", true},  {"BEEF", true}, {"12", true},    {"0", true},     {"12345", false},
      {"zzzz", false}, {"", false},    {"a5 c", false}, {"0x12", false},
  };
  for (const Row& row : table) {
    CMemorySettingsStore settings;
    settings.Write(SettingsScope::User, settings_names::kProfileSection,
                   settings_names::kDefaultPassword, row.stored);
    std::string password = "unchanged";
    std::string problem;
    EXPECT_EQ(default_password::Read(settings, password, problem), row.taken) << row.stored;
    if (row.taken) {
      EXPECT_EQ(password, row.stored);
      continue;
    }
    EXPECT_EQ(password, "unchanged") << row.stored;
    EXPECT_NE(problem.find("\"Default Password\""), std::string::npos) << problem;
    EXPECT_NE(problem.find(settings.Where(SettingsScope::User, settings_names::kProfileSection)),
              std::string::npos)
        << problem;
    if (*row.stored != '\0') {
      EXPECT_EQ(problem.find(row.stored), std::string::npos)
          << "the value is a secret: " << problem;
    }
  }
}

// Settings that are there but cannot be read may hold a site's own default: a5c3 in its place
// would lock a board with a password the site never chose.
TEST(DefaultPasswordTest, SettingsThatCannotBeReadGiveNoDefault) {
  CMemorySettingsStore settings;
  settings.MakeUnreadable(SettingsScope::User);
  std::string password = "unchanged";
  std::string problem;
  EXPECT_FALSE(default_password::Read(settings, password, problem));
  EXPECT_EQ(password, "unchanged");
  EXPECT_NE(problem.find("\"Default Password\""), std::string::npos) << problem;
  EXPECT_NE(problem.find(settings.Where(SettingsScope::User, settings_names::kProfileSection)),
            std::string::npos)
      << problem;
  EXPECT_NE(problem.find("cannot be read"), std::string::npos) << problem;
  EXPECT_NE(problem.find("no port was opened"), std::string::npos) << problem;
}

}  // namespace
