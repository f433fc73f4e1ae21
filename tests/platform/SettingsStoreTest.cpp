/*
 * Checks how CIniSettingsStore finds, reports and protects settings kept in files. The fixture
 * points two environment variables at folders in a temporary directory, and stores made after that
 * work there. Machine scope has two places, the machine file and an overlay that is looked at
 * first; user scope has one file. Tests put settings in place through Write or directly as text,
 * then check the returned status, the value handed out and the files left behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CIniSettingsStore.h"
#include "platform/SettingsNames.h"

namespace {

using settings_names::kInstallPath;
using settings_names::kMachineKey;

// Parent folders are made first because an ofstream creates the file but no folders. The stream is
// a temporary, so it is flushed and closed when the statement ends and a store can read the text
// right after. Earlier text in the file is replaced.
void WriteText(const std::string& file, const std::string& text) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath()));
  std::ofstream(file) << text;
}

// What is at path, as far as a test can see it: the text of a file, or what else stands there.
std::string Contents(const std::string& path) {
  // With an error_code the call reports trouble without throwing. symlink_status does not follow
  // links, so a link that points to itself is still seen as a link.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (std::filesystem::is_symlink(status)) {
    return "a link to " + std::filesystem::read_symlink(path).string();
  }
  if (std::filesystem::is_directory(status)) {
    return "a folder";
  }
  // Zeroed so that the mode reads as 0 if stat fails. The permission bits are printed in decimal,
  // so 0644 shows as 420; that is enough for comparing two results of this function.
  struct stat info {};
  ::stat(path.c_str(), &info);
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return "mode " + std::to_string(info.st_mode & 0777) + ": " + text.str();
}

// GoogleTest builds a new fixture object for each test, so each gets its own temporary directory
// and no settings carry over. Create stores after SetDirs, so that they cannot pick up other
// folders.
class IniSettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetDirs(Machine(), User());
  }
  // The environment belongs to the whole process. Left set, the variables would point later tests
  // at a directory that is removed with this fixture.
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
  // Writing another name creates the section, which turns the answer for the install path from
  // NoKey into NoValue.
  ASSERT_EQ(store.Write(SettingsScope::Machine, kMachineKey, "Other", "x"), SettingsStatus::Ok);
  EXPECT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::NoValue);
}

TEST_F(IniSettingsStoreTest, MachineValueRoundTripsInTheMachineFile) {
  CIniSettingsStore store;
  ASSERT_EQ(store.Write(SettingsScope::Machine, kMachineKey, kInstallPath, "/opt/kestrin/"),
            SettingsStatus::Ok);
  std::string value;
  // Read through a new store, so the value cannot come from something the writing object
  // remembers.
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
  // The read asks for machine scope again: a caller need not know that the value went to the
  // overlay.
  ASSERT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::Ok);
  EXPECT_EQ(value, "/srv/k/");
  EXPECT_TRUE(std::ifstream(store.OverlayFile()).good());
}

TEST_F(IniSettingsStoreTest, OverlayWinsOverTheMachineFile) {
  ASSERT_EQ(CIniSettingsStore().Write(SettingsScope::Machine, kMachineKey, kInstallPath, "/a/"),
            SettingsStatus::Ok);
  // Written by hand, so the key must be spelled as QSettings spells it in an INI file, with a
  // space as %20. The machine file now says /a/ and the overlay /b/, and the read has to give /b/.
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
  // Placed in the file directly, since Write refuses it. With the slash the value has 1001
  // characters; Read treats it as absent and leaves the caller's string alone.
  WriteText(store.UserFile(), "[Settings]\nPath%20to%20File%20Opened%20Last=/" + longPath + "\n");
  std::string value = "unchanged";
  EXPECT_EQ(store.Read(SettingsScope::User, "Settings", "Path to File Opened Last", value),
            SettingsStatus::NoValue);
  EXPECT_EQ(value, "unchanged");
}

// Settings that are there but cannot be read are never "no settings": what they hold is unknown.
// For each way a file can be so, in each place a read looks: the read says so (the overlay
// before a machine file that has the value), a write leaves the file as it was, and Where names
// the file. Root reads any file whatever its mode, so the row without read access runs only
// for other users.
TEST_F(IniSettingsStoreTest, AFileThatIsThereButCannotBeReadIsToldAndLeftAsItIs) {
  struct Way {
    // The name does more than label failures: the loop compares it with "no read access" to skip
    // that row for root, so both texts have to change together.
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Way> ways = {
      {"a section header without its bracket",
       [](const std::string& file) {
         WriteText(file, "[Settings\nDefault%20Password=1234\nInstall%20Path=/b/\n");
       }},
      {"a folder in its place",
       [](const std::string& file) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file))); }},
      {"a link to itself",
       [](const std::string& file) {
         // Only the parent folder is made, because the link itself has to be the last part of the
         // path. A link may be created before its target exists, so it can name itself.
         ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath()));
         std::filesystem::create_symlink(file, file);
       }},
      {"no read access",
       [](const std::string& file) {
         WriteText(file, "[Settings]\nDefault%20Password=1234\nInstall%20Path=/b/\n");
         ::chmod(file.c_str(), 0);
       }},
  };
  struct Place {
    const char* name;
    SettingsScope scope;
    const char* key;
    const char* value;
    // A function and not a path, because the path depends on the folders set for the round in
    // which the store is made.
    std::function<std::string(const CIniSettingsStore&)> file;
  };
  const std::vector<Place> places = {
      {"the user's profile", SettingsScope::User, "Settings", "Default Password",
       [](const CIniSettingsStore& store) { return store.UserFile(); }},
      {"the machine file", SettingsScope::Machine, kMachineKey, kInstallPath,
       [](const CIniSettingsStore& store) { return store.MachineFile(); }},
      {"the overlay", SettingsScope::Machine, kMachineKey, kInstallPath,
       [](const CIniSettingsStore& store) { return store.OverlayFile(); }},
  };
  // Numbers a fresh root folder for each pair of way and place, up to 4 x 3 = 12. Since QSettings
  // keeps parsed files for the whole process, a reused path could answer with the state of an
  // earlier round.
  int n = 0;
  for (const Way& way : ways) {
    if (std::string(way.name) == "no read access" && ::geteuid() == 0) {
      continue;
    }
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(way.name) + " as " + place.name);
      const std::string root = m_dir.path().toStdString() + "/" + std::to_string(++n);
      SetDirs(root + "/machine", root + "/user");
      CIniSettingsStore store;
      // A good machine file stands in each round. In the overlay rows this proves that Read
      // reports the broken overlay and does not fall through to /a/.
      WriteText(store.MachineFile(), "[Settings]\nInstall%20Path=/a/\n");
      const std::string file = place.file(store);
      // Clears the good file in the machine rows, where a folder or link could not otherwise take
      // its place. In the other rows nothing is there and remove just returns false.
      std::filesystem::remove(file);
      way.make(file);
      const std::string before = Contents(file);
      // Twice, and from a second store: QSettings keeps a file it has parsed for the whole
      // process, and reports a parse error only the first time.
      for (const CIniSettingsStore& reader : {store, CIniSettingsStore()}) {
        for (int time = 0; time < 2; ++time) {
          std::string value = "unchanged";
          EXPECT_EQ(reader.Read(place.scope, place.key, place.value, value),
                    SettingsStatus::Unreadable);
          EXPECT_EQ(value, "unchanged");
        }
      }
      // rfind with position 0 can match only at the start, so this asks whether the text begins
      // with the file's path.
      EXPECT_EQ(store.Where(place.scope, place.key).rfind(file + ", section [", 0), 0u)
          << store.Where(place.scope, place.key);
      if (place.scope == SettingsScope::User) {
        EXPECT_EQ(store.Write(place.scope, place.key, "Other", "x"), SettingsStatus::Refused);
      } else {
        // Goes to the other place of the machine scope, or nowhere.
        store.Write(place.scope, place.key, "Other", "x");
      }
      EXPECT_EQ(Contents(file), before) << "written over";
    }
  }
}

TEST_F(IniSettingsStoreTest, UserScopeKeepsSectionsApart) {
  CIniSettingsStore store;
  ASSERT_EQ(store.Write(SettingsScope::User, "Settings", "Path to File Opened Last", "/home/ana/"),
            SettingsStatus::Ok);
  ASSERT_EQ(store.Write(SettingsScope::User, "Ports", "COM1", "/dev/ttyUSB0"), SettingsStatus::Ok);
  std::string value;
  ASSERT_EQ(store.Read(SettingsScope::User, "Ports", "COM1", value), SettingsStatus::Ok);
  EXPECT_EQ(value, "/dev/ttyUSB0");
  // The name exists under Settings but not under Ports. Ports itself exists, hence NoValue and not
  // NoKey.
  EXPECT_EQ(store.Read(SettingsScope::User, "Ports", "Path to File Opened Last", value),
            SettingsStatus::NoValue);
}

}  // namespace
