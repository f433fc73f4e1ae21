#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/CIniSettingsStore.h"
#include "platform/SettingsNames.h"

namespace {

using settings_names::kInstallPath;
using settings_names::kMachineKey;

void WriteText(const std::string& file, const std::string& text) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath()));
  std::ofstream(file) << text;
}

class IniSettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetDirs(Machine(), User());
  }
  void TearDown() override {
    ::unsetenv("KESTRIN_MACHINE_CONFIG_DIR");
    ::unsetenv("KESTRIN_USER_CONFIG_DIR");
  }
  static void SetDirs(const std::string& machine, const std::string& user) {
    ::setenv("KESTRIN_MACHINE_CONFIG_DIR", machine.c_str(), 1);
    ::setenv("KESTRIN_USER_CONFIG_DIR", user.c_str(), 1);
  }
  std::string Machine() const { return m_dir.path().toStdString() + "/machine"; }
  std::string User() const { return m_dir.path().toStdString() + "/user"; }

  QTemporaryDir m_dir;
};

TEST_F(IniSettingsStoreTest, MissingKeyAndMissingValueAreTold) {
  CIniSettingsStore store;
  std::string value;
  EXPECT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::NoKey);
  ASSERT_EQ(store.Write(SettingsScope::Machine, kMachineKey, "Other", "x"), SettingsStatus::Ok);
  EXPECT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::NoValue);
}

TEST_F(IniSettingsStoreTest, MachineValueRoundTripsInTheMachineFile) {
  CIniSettingsStore store;
  ASSERT_EQ(store.Write(SettingsScope::Machine, kMachineKey, kInstallPath, "/opt/kestrin/"),
            SettingsStatus::Ok);
  std::string value;
  ASSERT_EQ(CIniSettingsStore().Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::Ok);
  EXPECT_EQ(value, "/opt/kestrin/");
  EXPECT_TRUE(std::ifstream(Machine() + "/Quellmark/Velmaran/Kestrin.conf").good());
}

TEST_F(IniSettingsStoreTest, UnwritableMachineScopeFallsBackToTheUserOverlay) {
  // Nothing can be created under /proc, even by root.
  SetDirs("/proc/kestrin-no-such-dir", User());
  CIniSettingsStore store;
  ASSERT_EQ(store.Write(SettingsScope::Machine, kMachineKey, kInstallPath, "/srv/k/"),
            SettingsStatus::Ok);
  std::string value;
  ASSERT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::Ok);
  EXPECT_EQ(value, "/srv/k/");
  EXPECT_TRUE(std::ifstream(store.OverlayFile()).good());
}

TEST_F(IniSettingsStoreTest, OverlayWinsOverTheMachineFile) {
  ASSERT_EQ(CIniSettingsStore().Write(SettingsScope::Machine, kMachineKey, kInstallPath, "/a/"),
            SettingsStatus::Ok);
  WriteText(CIniSettingsStore().OverlayFile(), "[Settings]\nInstall%20Path=/b/\n");
  std::string value;
  ASSERT_EQ(CIniSettingsStore().Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::Ok);
  EXPECT_EQ(value, "/b/");
}

TEST_F(IniSettingsStoreTest, OverlongValuesAreRefusedAndIgnored) {
  CIniSettingsStore store;
  const std::string longPath(1000, 'a');
  EXPECT_EQ(store.Write(SettingsScope::User, "Settings", "Path to File Opened Last", longPath),
            SettingsStatus::Refused);
  WriteText(store.UserFile(), "[Settings]\nPath%20to%20File%20Opened%20Last=/" + longPath + "\n");
  std::string value = "unchanged";
  EXPECT_EQ(store.Read(SettingsScope::User, "Settings", "Path to File Opened Last", value),
            SettingsStatus::NoValue);
  EXPECT_EQ(value, "unchanged");
}

TEST_F(IniSettingsStoreTest, UserScopeKeepsSectionsApart) {
  CIniSettingsStore store;
  ASSERT_EQ(store.Write(SettingsScope::User, "Settings", "Path to File Opened Last", "/home/ana/"),
            SettingsStatus::Ok);
  ASSERT_EQ(store.Write(SettingsScope::User, "Ports", "COM1", "/dev/ttyUSB0"), SettingsStatus::Ok);
  std::string value;
  ASSERT_EQ(store.Read(SettingsScope::User, "Ports", "COM1", value), SettingsStatus::Ok);
  EXPECT_EQ(value, "/dev/ttyUSB0");
  EXPECT_EQ(store.Read(SettingsScope::User, "Ports", "Path to File Opened Last", value),
            SettingsStatus::NoValue);
}

}  // namespace
