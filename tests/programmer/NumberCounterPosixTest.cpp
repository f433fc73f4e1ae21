#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "programmer/CNumberCounter.h"
#include "support/TempDir.h"

namespace {

// Several station processes on one counter, each taking numbers as fast as it can and giving
// every third back: no number is given to two boards that kept it.
TEST(NumberCounterPosix, ProcessesSharingACounterNeverKeepTheSameNumber) {
  TempDir dir{"number-counter-"};
  constexpr int kProcesses = 4;
  constexpr int kBoards = 60;
  NumberRule rule;
  rule.format = NumberFormat::Binary;
  rule.words = 4;
  rule.counterFile = dir.Path() + "serial.counter";
  rule.start = 1;
  rule.last = 100000;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CNumberCounter counter(rule);
      std::ofstream kept(dir.Path() + "kept" + std::to_string(p));
      std::string error;
      for (int board = 0; board < kBoards; ++board) {
        std::optional<uint64_t> number = counter.Reserve(error);
        if (!number) {
          _exit(1);
        }
        if (board % 3 == 2) {
          if (!counter.Return(*number, error)) {
            _exit(2);
          }
        } else {
          kept << *number << '\n';
        }
      }
      kept.close();
      _exit(kept ? 0 : 3);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::multiset<uint64_t> kept;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(dir.Path() + "kept" + std::to_string(p));
    for (uint64_t number = 0; in >> number;) {
      kept.insert(number);
    }
  }
  EXPECT_EQ(kept.size(), static_cast<size_t>(kProcesses * (kBoards - kBoards / 3)));
  EXPECT_EQ(std::set<uint64_t>(kept.begin(), kept.end()).size(), kept.size());
  // Returned numbers were given again: the numbers kept are close to the first ones.
  EXPECT_LE(*kept.rbegin(), static_cast<uint64_t>(kProcesses * kBoards));
}

}  // namespace
