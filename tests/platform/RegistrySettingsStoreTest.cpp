/*
 * Checks the settings store against the real Windows registry, but only below throwaway keys, so
 * that a user's own settings stay untouched and no administrator rights are needed. The fixture
 * makes a machine root and a user root for each test and builds stores that can write the machine
 * root, only read it, or are refused by it. Tests write through one store and look through
 * another, or through Raw, which bypasses the store. Machine values that are refused land in an
 * overlay below the user root, which reads consult as well.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "platform/CRegistrySettingsStore.h"
#include "platform/DefaultPassword.h"
#include "platform/SettingsNames.h"

namespace {

using settings_names::kInstallPath;
using settings_names::kMachineKey;

// Two keys of the test's own under HKEY_CURRENT_USER stand for HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER. machineReadOnly is the machine root opened for reading only, as a user who
// may not change HKEY_LOCAL_MACHINE holds it; machineGone is a root whose key was deleted, so
// that every write under it fails, as HKEY_LOCAL_MACHINE refuses a user's writes.
class RegistrySettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock's tick count gives each test a base key of its own, so keys left by a run that was
    // broken off are not picked up.
    m_base = "Software\\KestrinTests\\" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    ASSERT_EQ(Create(m_base + "\\machine", m_machine), ERROR_SUCCESS);
    ASSERT_EQ(Create(m_base + "\\user", m_user), ERROR_SUCCESS);
    // A second handle to the same key as m_machine, so what is written through one can be read
    // through the other.
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, (m_base + "\\machine").c_str(), 0, KEY_READ,
                              &m_machineReadOnly),
              ERROR_SUCCESS);
    // The key is created first and deleted while its handle stays open. The handle can still be
    // passed to a store, but work through it fails, which gives a refusal without depending on the
    // account's rights.
    ASSERT_EQ(Create(m_base + "\\gone", m_machineGone), ERROR_SUCCESS);
    ASSERT_EQ(::RegDeleteKeyA(HKEY_CURRENT_USER, (m_base + "\\gone").c_str()), ERROR_SUCCESS);
  }
  void TearDown() override {
    for (HKEY key : {m_machine, m_user, m_machineReadOnly, m_machineGone}) {
      // A handle is still null when an assertion stopped SetUp before it was opened; GoogleTest
      // runs TearDown even then.
      if (key != nullptr) {
        ::RegCloseKey(key);
      }
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, m_base.c_str());
  }
  // Makes missing parent keys on the way and simply opens a key that is already there. The caller
  // has to close the handle it gets.
  static LSTATUS Create(const std::string& path, HKEY& key) {
    return ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr);
  }
  // The roots go in as a pair, machine first and user second. TearDown closes them, so a store
  // must not be used after its test ends.
  CRegistrySettingsStore Writable() const { return CRegistrySettingsStore({m_machine, m_user}); }
  CRegistrySettingsStore ReadOnly() const {
    return CRegistrySettingsStore({m_machineReadOnly, m_user});
  }
  CRegistrySettingsStore Refusing() const {
    return CRegistrySettingsStore({m_machineGone, m_user});
  }
  // The value as stored, terminator included, and its registry type.
  static bool Raw(HKEY root, const std::string& key, const std::string& name, std::string& data,
                  DWORD& type) {
    char buffer[2048] = {};
    // Goes in as the room in the buffer and comes back as the length of the data; a value over
    // 2048 bytes makes the call fail.
    DWORD size = sizeof buffer;
    // Accepting every type lets a test see a wrong one, and RRF_NOEXPAND leaves environment
    // variables in the text as they were stored.
    if (::RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, buffer,
                       &size) != ERROR_SUCCESS) {
      return false;
    }
    data.assign(buffer, size);
    return true;
  }

  std::string m_base;
  HKEY m_machine = nullptr;
  HKEY m_user = nullptr;
  HKEY m_machineReadOnly = nullptr;
  HKEY m_machineGone = nullptr;
};

TEST_F(RegistrySettingsStoreTest, MissingKeyAndMissingValueAreTold) {
  CRegistrySettingsStore store = Writable();
  std::string value = "unchanged";
  EXPECT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::NoKey);
  // Another value brings the key into being, so the next read can only miss the value.
  ASSERT_EQ(store.Write(SettingsScope::Machine, kMachineKey, "Other", "x"), SettingsStatus::Ok);
  EXPECT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::NoValue);
  EXPECT_EQ(value, "unchanged");
}

// The value is a plain REG_SZ of its own length, not padded out to a fixed buffer.
TEST_F(RegistrySettingsStoreTest, MachineValueIsAStringUnderTheMachineKey) {
  ASSERT_EQ(Writable().Write(SettingsScope::Machine, kMachineKey, kInstallPath, "C:\\Kestrin\\"),
            SettingsStatus::Ok);
  std::string data;
  DWORD type = 0;
  ASSERT_TRUE(Raw(m_machine, kMachineKey, kInstallPath, data, type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The terminator is added as a character of its own, since the one that ends a literal does not
  // get into a std::string. The data is 12 bytes: 11 characters and the NUL.
  EXPECT_EQ(data, std::string("C:\\Kestrin\\") + '\0');
  std::string value;
  // Read through the root without write access, because a user who may not change the machine key
  // must still get its value.
  ASSERT_EQ(ReadOnly().Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::Ok);
  EXPECT_EQ(value, "C:\\Kestrin\\");
}

TEST_F(RegistrySettingsStoreTest, RefusedMachineWriteGoesToTheUserOverlay) {
  CRegistrySettingsStore store = Refusing();
  ASSERT_EQ(store.Write(SettingsScope::Machine, kMachineKey, kInstallPath, "D:\\k\\"),
            SettingsStatus::Ok);
  std::string data;
  DWORD type = 0;
  const std::string overlay = "Software\\Quellmark\\Velmaran\\Kestrin\\Machine\\Settings";
  EXPECT_EQ(CRegistrySettingsStore::OverlayKey(kMachineKey), overlay);
  ASSERT_TRUE(Raw(m_user, overlay, kInstallPath, data, type));
  std::string value;
  // This store's machine root is gone, so the value can only have come from the overlay.
  ASSERT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::Ok);
  EXPECT_EQ(value, "D:\\k\\");
  // Where follows the value to the overlay after a refused write. It gives the usual name of the
  // root, not the path of the test's key.
  EXPECT_EQ(store.Where(SettingsScope::Machine, kMachineKey), "HKEY_CURRENT_USER\\" + overlay);
}

TEST_F(RegistrySettingsStoreTest, OverlayWinsOverTheMachineKey) {
  ASSERT_EQ(Writable().Write(SettingsScope::Machine, kMachineKey, kInstallPath, "C:\\a\\"),
            SettingsStatus::Ok);
  // With no overlay yet, the machine key is named even by a store that may only read it.
  EXPECT_EQ(ReadOnly().Where(SettingsScope::Machine, kMachineKey),
            std::string("HKEY_LOCAL_MACHINE\\") + kMachineKey);
  ASSERT_EQ(Refusing().Write(SettingsScope::Machine, kMachineKey, kInstallPath, "C:\\b\\"),
            SettingsStatus::Ok);
  std::string value;
  ASSERT_EQ(Writable().Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
            SettingsStatus::Ok);
  EXPECT_EQ(value, "C:\\b\\");
}

TEST_F(RegistrySettingsStoreTest, OverlongValuesAreRefusedAndIgnored) {
  CRegistrySettingsStore store = Writable();
  const std::string longPath(1000, 'a');
  EXPECT_EQ(store.Write(SettingsScope::User, "Settings", "Path to File Opened Last", longPath),
            SettingsStatus::Refused);
  HKEY key = nullptr;
  // The long value is set directly, because the store's own Write has just refused it; this stands
  // for a value some other program left there.
  ASSERT_EQ(Create(m_base + "\\user\\" + CRegistrySettingsStore::ProfileKey("Settings"), key),
            ERROR_SUCCESS);
  // The size of a REG_SZ counts its terminator, so 1000 characters are passed as 1001 bytes.
  ASSERT_EQ(::RegSetValueExA(key, "Path to File Opened Last", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(longPath.c_str()),
                             static_cast<DWORD>(longPath.size() + 1)),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  std::string value = "unchanged";
  // A stored value that is too long reads as if it were absent; a shortened path could name a
  // different folder.
  EXPECT_EQ(store.Read(SettingsScope::User, "Settings", "Path to File Opened Last", value),
            SettingsStatus::NoValue);
  EXPECT_EQ(value, "unchanged");
}

// Stored as the wide string Windows' own tools show, whatever the process's code page (this
// suite has none of kestrin-cli's UTF-8 one), and read back whole.
TEST_F(RegistrySettingsStoreTest, FoldersInAnyLanguageKeepTheirNames) {
  CRegistrySettingsStore store = Writable();
  const struct {
    const char* utf8;
    const wchar_t* wide;
  } cases[] = {
      {"C:\\Prüfstand\\", L"C:\\Prüfstand\\"},
      {"C:\\Стенд\\", L"C:\\Стенд\\"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(store.Write(SettingsScope::Machine, kMachineKey, kInstallPath, c.utf8),
              SettingsStatus::Ok);
    wchar_t stored[256] = {};
    // RegGetValueW counts in bytes, not characters, hence sizeof on the array. Reading with the
    // wide call keeps the code page out of the comparison.
    DWORD size = sizeof stored;
    ASSERT_EQ(::RegGetValueW(m_machine, L"Software\\Quellmark\\Velmaran\\Kestrin\\Settings",
                             L"Install Path", RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(stored), c.wide);
    std::string value;
    ASSERT_EQ(store.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
              SettingsStatus::Ok);
    EXPECT_EQ(value, c.utf8);
  }
}

TEST_F(RegistrySettingsStoreTest, ProfileSectionsAreKeysOfTheApplication) {
  CRegistrySettingsStore store = Writable();
  ASSERT_EQ(store.Write(SettingsScope::User, "Settings", "Path to File Opened Last", "E:\\work\\"),
            SettingsStatus::Ok);
  ASSERT_EQ(store.Write(SettingsScope::User, "Ports", "COM1", "COM7"), SettingsStatus::Ok);
  std::string data;
  DWORD type = 0;
  EXPECT_TRUE(Raw(m_user, "Software\\Quellmark\\Velmaran\\Kestrin\\Settings",
                  "Path to File Opened Last", data, type));
  std::string value;
  ASSERT_EQ(store.Read(SettingsScope::User, "Ports", "COM1", value), SettingsStatus::Ok);
  EXPECT_EQ(value, "COM7");
  // The same name exists under Settings, so this shows that a section does not see another's
  // values.
  EXPECT_EQ(store.Read(SettingsScope::User, "Ports", "Path to File Opened Last", value),
            SettingsStatus::NoValue);
  EXPECT_EQ(store.Where(SettingsScope::User, "Ports"),
            "HKEY_CURRENT_USER\\Software\\Quellmark\\Velmaran\\Kestrin\\Ports");
}

// Sets key's access list to one entry that refuses everyone the rights in denied, or, with 0,
// to none at all (everyone may do everything).
LSTATUS DenyEveryone(HKEY key, DWORD denied) {
  // The list gets a single entry that denies and none that allows. For 0 the list is marked
  // present but passed as null, which opens the key to everyone; a list that is present and empty
  // would let nobody in.
  SECURITY_DESCRIPTOR descriptor;
  ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  // A plain byte array has no alignment to speak of, while the ACL header needs that of a DWORD.
  // The 256 bytes leave ample room for the header and one entry.
  alignas(DWORD) BYTE buffer[256] = {};
  auto* list = reinterpret_cast<PACL>(buffer);
  ::InitializeAcl(list, sizeof buffer, ACL_REVISION);
  ::AddAccessDeniedAce(list, ACL_REVISION, denied, everyone);
  ::SetSecurityDescriptorDacl(&descriptor, TRUE, denied == 0 ? nullptr : list, FALSE);
  // Only the access list is replaced; owner and group stay. The system takes its own copy, so the
  // SID can be freed afterwards.
  const LSTATUS set = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
  ::FreeSid(everyone);
  return set;
}

// A profile key the user may not read holds a "Default Password" nobody knows: it is neither
// missing nor "a5c3", and the run is refused naming the key.
TEST_F(RegistrySettingsStoreTest, AKeyTheUserMayNotReadIsUnreadableAndGivesNoDefault) {
  HKEY key = nullptr;
  ASSERT_EQ(Create(m_base + "\\user\\" + CRegistrySettingsStore::ProfileKey("Settings"), key),
            ERROR_SUCCESS);
  // The stored text is a valid password, so the failure below comes from the access list and not
  // from the value. The 5 counts four digits and the terminator.
  ASSERT_EQ(::RegSetValueExA(key, settings_names::kDefaultPassword, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>("1f2e"), 5),
            ERROR_SUCCESS);
  // Rights are checked when a key is opened, so this handle keeps its own and can lift the denial
  // at the end, while the store has to open the key anew and is turned away.
  ASSERT_EQ(DenyEveryone(key, KEY_QUERY_VALUE), ERROR_SUCCESS);
  CRegistrySettingsStore store = Writable();
  std::string value = "unchanged";
  EXPECT_EQ(store.Read(SettingsScope::User, "Settings", settings_names::kDefaultPassword, value),
            SettingsStatus::Unreadable);
  EXPECT_EQ(value, "unchanged");
  std::string password = "unchanged";
  std::string problem;
  EXPECT_FALSE(default_password::Read(store, password, problem));
  EXPECT_EQ(password, "unchanged");
  EXPECT_NE(problem.find("HKEY_CURRENT_USER\\Software\\Quellmark\\Velmaran\\Kestrin\\Settings"),
            std::string::npos)
      << problem;
  EXPECT_EQ(DenyEveryone(key, 0), ERROR_SUCCESS);  // so that the test's keys can be deleted
  ::RegCloseKey(key);
}

}  // namespace
