#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/CAppendOnlyFile.h"
#include "support/TempDir.h"

namespace {

std::string Contents(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// A file size limit stands in for a disk that fills up: a write past it stops short, and with
// SIGXFSZ ignored the process lives on to see it. The limit and the signal's action are put
// back when the object goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &m_previousAction);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    ::sigaction(SIGXFSZ, &m_previousAction, nullptr);
  }
  bool Set() const { return m_set; }

 private:
  rlimit m_previous{};
  struct sigaction m_previousAction {};
  bool m_set = false;
};

TEST(AppendOnlyFileTest, ARecordCutShortByAFullDiskIsTakenBackWhole) {
  TempDir dir;
  const std::string path = dir.Path() + "runs.jsonl";
  const std::string earlier = "{\"earlier\":1}\n";
  std::ofstream(path) << earlier;
  CAppendOnlyFile file;
  std::string reason;
  ASSERT_TRUE(file.Open(path, reason)) << reason;
  {
    const FileSizeLimit full(earlier.size() + 5);
    ASSERT_TRUE(full.Set());
    EXPECT_FALSE(file.Append("{\"board\":1,\"result\":\"succeeded\"}\n", reason));
    EXPECT_EQ(reason, "only part of the record was written");
    EXPECT_EQ(Contents(path), earlier);
  }
  ASSERT_TRUE(file.Append("{\"board\":2}\n", reason)) << reason;
  EXPECT_EQ(Contents(path), earlier + "{\"board\":2}\n");
}

// Opening a FIFO for writing waits for a reader unless told not to.
TEST(AppendOnlyFileTest, AFifoThatNobodyReadsIsRefusedAtOnce) {
  TempDir dir;
  const std::string path = dir.Path() + "runs.fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  CAppendOnlyFile file;
  std::string reason;
  EXPECT_FALSE(file.Open(path, reason));
  EXPECT_EQ(reason, path + ": it is a FIFO that no program is reading");
}

}  // namespace
