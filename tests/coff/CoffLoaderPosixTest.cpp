#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "coff/CCoffLoader.h"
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

}  // namespace
