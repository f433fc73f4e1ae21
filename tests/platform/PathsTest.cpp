/*
 * Runs the path helpers over literal paths, none of which has to exist on disk. A backslash
 * separates folders on Windows and is an ordinary character elsewhere, so kWindowsPaths picks the
 * expected text or skips a test where the two differ. Covered are cutting a file name off its
 * folder, joining and ending folders, finding device names, and UTF-8 conversion.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Paths.h"

namespace {

// Taken from the library's own separator at compile time, so the expectations follow the same
// rules as std::filesystem.
constexpr bool kWindowsPaths = std::filesystem::path::preferred_separator == '\\';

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

TEST(Paths, FolderOfAChosenWindowsFileEndsWithItsBackslash) {
  if (!kWindowsPaths) {
    GTEST_SKIP() << "a backslash is part of a file's name here";
  }
  EXPECT_EQ(paths::FolderOfChosenFile("E:\\work\\app.out"), "E:\\work\\");
  EXPECT_EQ(paths::FolderOfChosenFile("D:\\app.out"), "D:\\");
  EXPECT_EQ(paths::FolderOfChosenFile("C:/fw/app.out"), "C:/fw/");
}

TEST(Paths, UnderHomeAppendsWithoutAddingASeparator) {
  const std::string relative =
      kWindowsPaths ? "Algos\\VX7G\\Kernel\\Kernel.out" : "Algos/VX7G/Kernel/Kernel.out";
  // The home folder already ends with its separator and is joined as it stands; the backslashes of
  // the relative part become slashes where the system uses those.
  EXPECT_EQ(paths::UnderHome("/opt/k/", "Algos\\VX7G\\Kernel\\Kernel.out"), "/opt/k/" + relative);
}

TEST(Paths, HomeFoldersEndWithOneSeparator) {
  const std::string sep = kWindowsPaths ? "\\" : "/";
  EXPECT_EQ(paths::WithFinalSeparator("/opt/k"), "/opt/k" + sep);
  EXPECT_EQ(paths::WithFinalSeparator("/opt/k/"), "/opt/k/");
  // Off Windows the last backslash belongs to the name, so a slash is still added after it.
  EXPECT_EQ(paths::WithFinalSeparator("C:\\k\\"), kWindowsPaths ? "C:\\k\\" : "C:\\k\\/");
}

// The name counts up to its first dot or colon after any drive prefix, with trailing but not
// leading spaces dropped: "COM1 .log" gives "COM1", " CON" gives nothing. Case is ignored in
// matching but kept in the result, and port numbers run from 1 to 9.
TEST(Paths, DosDeviceNamesAreFoundInTheLastPartOfAPath) {
  const struct {
    const char* path;
    const char* device;
  } cases[] = {
      {"CON", "CON"},
      {"nul", "nul"},
      {"C:\\logs\\COM5.jsonl", "COM5"},
      {"com5.txt", "com5"},
      {"D:/out/Lpt9", "Lpt9"},
      {"C:\\x\\aux.tar.gz", "aux"},
      {"prn.", "prn"},
      {"NUL. . ", "NUL"},
      {"COM1 .log", "COM1"},
      {"con:", "con"},
      {"C:CON", "CON"},
      {"C:\\CON\\trace.txt", ""},  // a folder of that name is not opened as the device
      {"COM10", ""},
      {"COM0", ""},
      {"LPT", ""},
      {"CONSOLE.txt", ""},
      {"xcon", ""},
      {" CON", ""},
      {"trace.txt", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::DosDeviceName(c.path), c.device) << '"' << c.path << '"';
  }
  // DosDeviceName finds the name on every system, while NamesDevice says yes only where opening
  // such a path reaches a device.
  EXPECT_EQ(paths::NamesDevice("C:\\logs\\COM5.jsonl"), kWindowsPaths);
  EXPECT_FALSE(paths::NamesDevice("C:\\logs\\run.jsonl"));
}

TEST(Paths, Utf8NamesSurviveTheTripThroughTheLibrary) {
  for (const std::string name : {"Prüfstand", "Стенд", "試験台"}) {
    const std::filesystem::path path = paths::FromUtf8(name);
    // Compared as a truth: the system's GoogleTest cannot print a u8string.
    EXPECT_TRUE(path.u8string() == std::u8string(name.begin(), name.end())) << name;
    EXPECT_EQ(paths::ToUtf8(path), name);
  }
}

}  // namespace
