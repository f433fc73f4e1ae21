#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "programmer/INumberSource.h"
#include "support/TempDir.h"

namespace {

constexpr int kProcesses = 4;
constexpr int kBoards = 60;

// One station process: takes numbers as fast as it can, gives every third back, and writes
// down the numbers its boards kept.
[[noreturn]] void Station(const NumberRule& rule, const std::string& keptFile) {
  const std::unique_ptr<INumberSource> numbers = MakeNumberSource(rule);
  std::ofstream kept(keptFile);
  std::string error;
  for (int board = 0; board < kBoards; ++board) {
    std::optional<uint64_t> number = numbers->Reserve(error);
    if (!number) {
      _exit(1);
    }
    if (board % 3 == 2) {
      if (!numbers->Return(*number, error)) {
        _exit(2);
      }
    } else {
      kept << *number << '\n';
    }
  }
  kept.close();
  _exit(kept ? 0 : 3);
}

// Several station processes on one source: no number is given to two boards that kept it,
// and the numbers given back were given again (the numbers kept are the first ones).
void ExpectNoNumberKeptTwice(const NumberRule& rule, const TempDir& dir, uint64_t first) {
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Station(rule, dir.Path() + "kept" + std::to_string(p));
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
  EXPECT_GE(*kept.begin(), first);
  EXPECT_LT(*kept.rbegin(), first + static_cast<uint64_t>(kProcesses * kBoards));
}

NumberRule Rule() {
  NumberRule rule;
  rule.format = NumberFormat::Binary;
  rule.words = 4;
  return rule;
}

TEST(NumberSourcePosix, ProcessesSharingACounterNeverKeepTheSameNumber) {
  TempDir dir{"number-counter-"};
  NumberRule rule = Rule();
  rule.counterFile = dir.Path() + "serial.counter";
  rule.start = 1;
  rule.last = 100000;
  ExpectNoNumberKeptTwice(rule, dir, 1);
}

TEST(NumberSourcePosix, ProcessesSharingAListNeverKeepTheSameNumber) {
  TempDir dir{"number-list-"};
  NumberRule rule = Rule();
  rule.source = NumberSourceKind::List;
  rule.listFile = dir.Path() + "numbers.txt";
  std::ofstream list(rule.listFile);
  for (uint64_t number = 5000; number < 5000 + kProcesses * kBoards * 2; ++number) {
    list << number << '\n';
  }
  list.close();
  ExpectNoNumberKeptTwice(rule, dir, 5000);
}

}  // namespace
