#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace {

void MakeFile(const std::string& path) {
  std::ofstream(paths::FromUtf8(path)) << "x";
}

// A drive letter that stands for folder for as long as the object lives, as `subst` makes one.
class SubstDrive {
 public:
  explicit SubstDrive(const std::string& folder) {
    for (wchar_t letter = L'Q'; letter <= L'Y' && m_drive.empty(); ++letter) {
      const std::wstring drive{letter, L':'};
      if (::GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_NO_ROOT_DIR &&
          ::DefineDosDeviceW(0, drive.c_str(), paths::FromUtf8(folder).c_str())) {
        m_drive = drive;
      }
    }
  }
  ~SubstDrive() {
    if (!m_drive.empty()) {
      ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, m_drive.c_str(), nullptr);
    }
  }
  SubstDrive(const SubstDrive&) = delete;
  SubstDrive& operator=(const SubstDrive&) = delete;

  // "Q:" and so on; empty when no letter could be had.
  std::string Drive() const { return paths::ToUtf8(m_drive); }

 private:
  std::wstring m_drive;
};

// The spellings that once got a trace past the check and over the program file.
TEST(FileIdentityWin, EverySpellingOfOneFileIsThatFile) {
  TempDir dir;
  for (const std::string folder : {"plain", "Prüfstand", "Стенд"}) {
    const std::string inside = dir.Path() + folder + "\\";
    ASSERT_TRUE(::CreateDirectoryW(paths::FromUtf8(inside).c_str(), nullptr)) << folder;
    const std::string file = inside + "Kernel.out";
    MakeFile(file);
    MakeFile(inside + "other.out");
    std::string slashes = file;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    for (const std::string& same : {file, "\\\\?\\" + file, "\\\\.\\" + file, slashes,
                                    inside + ".\\..\\" + folder + "\\KERNEL.OUT"}) {
      EXPECT_TRUE(file_identity::Same(same, file)) << same;
    }
    EXPECT_FALSE(file_identity::Same(inside + "other.out", file)) << folder;
    EXPECT_FALSE(file_identity::Same(inside + "missing.out", file)) << folder;
    EXPECT_FALSE(file_identity::Same(inside + "missing.out", inside + "missing.out")) << folder;
  }
}

TEST(FileIdentityWin, AnotherDriveLetterForTheSameFolderIsTheSameFolder) {
  TempDir dir;
  const std::string file = dir.Path() + "blink.out";
  MakeFile(file);
  const SubstDrive drive(dir.Path());
  ASSERT_FALSE(drive.Drive().empty()) << "no drive letter could be defined";
  // Wine takes the definition but opens nothing through it; scripts/wine-e2e.sh gives Wine a
  // drive letter its own way and checks the same refusal there.
  if (::GetFileAttributesW(paths::FromUtf8(drive.Drive() + "\\blink.out").c_str()) ==
      INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << drive.Drive() << " was defined, but no file can be reached through it";
  }
  EXPECT_TRUE(file_identity::Same(drive.Drive() + "\\blink.out", file));
  EXPECT_FALSE(file_identity::Same(drive.Drive() + "\\trace.txt", file));
}

// A port is never opened to be compared: that would take it from whoever has it.
TEST(FileIdentityWin, DevicesAreComparedByName) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"COM5", "\\\\.\\com5", true}, {"C:\\logs\\COM5.jsonl", "COM5", true},
      {"nul", "NUL.txt", true},      {"\\\\.\\COM12", "\\\\.\\COM12", true},
      {"COM5", "COM6", false},       {"\\\\.\\COM12", "COM1", false},
      {"NUL", "C:\\windows", false}, {"C:\\windows", "\\\\.\\PhysicalDrive0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_identity::Same(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

}  // namespace
