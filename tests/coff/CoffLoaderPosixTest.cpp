#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "coff/CCoffLoader.h"
#include "platform/Sha256.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"
#include "tools/CoffWriter.h"

namespace {

// Root may write to a 0444 file, so loading one alone cannot tell whether the loader asked for
// write access. A child without the override capability can only open the file for reading.
TEST(CoffLoaderPosix, OpensWithoutAskingForWriteAccess) {
  TempDir dir("coff-test-");
  ASSERT_FALSE(dir.Path().empty());
  coffwriter::File file;
  coffwriter::Section text;
  text.name = ".text";
  text.words = {0x1111, 0x2222};
  file.sections.push_back(text);
  const std::string path = dir.Path() + "image.out";
  ASSERT_TRUE(coffwriter::WriteFile(path, file));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
      _exit(3);
    }
    data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    if (syscall(SYS_capset, &header, data) != 0) {
      _exit(3);
    }
    if (open(path.c_str(), O_RDWR) != -1) {
      _exit(2);  // the check would prove nothing
    }
    RecordingPrompts prompts;
    CCoffLoader loader(prompts);
    loader.m_strPath = path;
    _exit(loader.Load() == 1 && prompts.Messages().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: load failed, 2: write access not revoked, 3: capset";
}

// A file the size of a disk image is refused before a byte of it is held in memory (a sparse
// file here, so the test costs no disk).
TEST(CoffLoaderPosix, AFileTooLargeToHoldIsRefusedUnread) {
  TempDir dir("coff-test-");
  const std::string path = dir.Path() + "huge.out";
  std::ofstream(path).close();
  std::filesystem::resize_file(path, FileBytes::kMostBytes + 1);
  RecordingPrompts prompts;
  CCoffLoader loader(prompts);
  loader.m_strPath = path;
  EXPECT_EQ(loader.Load(), 0);
  ASSERT_EQ(prompts.Messages().size(), 1u);
  EXPECT_EQ(prompts.Messages()[0].text, "File is too large.\nConversion aborted\n");
  EXPECT_EQ(prompts.Messages()[0].detail, "It holds 268435457 bytes; at most 268435456 are read.");
}

// A file of several pieces is hashed as it is read, to the digest of the whole; Ctrl+C while a
// large file is read and hashed gives up at the next piece, and the loader, handed the part,
// reports nothing (the run ends as interrupted instead).
TEST(CoffLoaderPosix, AReadAskedToStopEndsAtTheNextPiece) {
  TempDir dir("coff-test-");
  const std::string path = dir.Path() + "large.out";
  {
    std::ofstream out(path, std::ios::binary);
    for (int n = 0; n < (3 << 20) / 4; ++n) {
      out.write(reinterpret_cast<const char*>(&n), 4);
    }
  }
  const FileBytes whole = FileBytes::Read(path, [] { return false; });
  ASSERT_TRUE(whole.Whole());
  EXPECT_EQ(whole.bytes.size(), std::size_t{3} << 20);
  EXPECT_EQ(whole.sha256, CSha256::Of(whole.bytes));
  int asked = 0;
  const FileBytes file = FileBytes::Read(path, [&asked] { return ++asked == 2; });
  EXPECT_TRUE(file.stopped);
  EXPECT_FALSE(file.Whole());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(file.bytes.size(), std::size_t{1} << 20);
  EXPECT_EQ(file.sha256, "");
  RecordingPrompts prompts;
  CCoffLoader loader(prompts);
  EXPECT_EQ(loader.LoadBytes(file), 0);
  EXPECT_TRUE(prompts.Messages().empty());
}

}  // namespace
