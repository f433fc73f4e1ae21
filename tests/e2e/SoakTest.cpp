/*
 * Repeats programming runs in one process, alternating clean ones with faults drawn from the
 * shared catalogue, to show that nothing piles up. Clean runs take the device rows in turn and
 * compare the flash with m_image, which SetUp fills from the sections it writes to the user file.
 * Figures taken after the warm-up runs and after the last run are compared, both with the board
 * destroyed first, so that its own resources do not count.
 */
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>

#include "BoardRunFixture.h"
#include "FaultCatalog.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 200;
constexpr int kWarmUpRuns = 10;  // allocator pools and lazily loaded libraries settle first
constexpr long kRssGrowthLimitKb = 4096;

struct ProcessFigures {
  int descriptors = 0;
  int threads = 0;
  long rssKb = 0;
};

// The iterator holds a descriptor of its own while it lists /proc/self/fd, so that count is one
// too high; both measurements include it, and the comparison cancels it out.
int Entries(const char* folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

ProcessFigures Measure() {
  ProcessFigures figures;
  figures.descriptors = Entries("/proc/self/fd");
  figures.threads = Entries("/proc/self/task");
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  // statm counts in pages: with 4096-byte pages, 1000 resident pages make 4000 KiB.
  figures.rssKb = resident * (::sysconf(_SC_PAGESIZE) / 1024);
  return figures;
}

unsigned Seed() {
  const char* fixed = std::getenv("KESTRIN_SOAK_SEED");
  // Base 0 also takes hexadecimal, so 0x10 gives 16; without the variable the clock picks the
  // seed.
  return fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 0))
                          : static_cast<unsigned>(std::time(nullptr));
}

class Soak : public BoardRunFixture {
 protected:
  static constexpr uint16_t kRows[] = {0x0510, 0x0520, 0x0810};

  // The user image: three sections inside the two sectors every row has.
  void SetUp() override {
    // The word at 0x3FFF is the last that fits the 0x4000-word flash of row 0x0810, so the image
    // reaches that row's end.
    const std::vector<coffwriter::Section> sections = {Code(0x0100, Ramp(450, 0x1000)),
                                                       Code(0x2000, Ramp(200, 0x7000)),
                                                       Code(0x3FFF, Ramp(1, 0xBEEF))};
    ASSERT_NO_FATAL_FAILURE(WriteUserFile(sections));
    for (const coffwriter::Section& section : sections) {
      for (std::size_t i = 0; i < section.words.size(); ++i) {
        m_image[section.virtualAddress + static_cast<uint32_t>(i)] = section.words[i];
      }
    }
  }

  void CleanRun(uint16_t din) {
    sim::BoardConfig config;
    config.din = din;
    config.baud = 0;
    ASSERT_NO_FATAL_FAILURE(StartBoard(config));
    m_prompts.AnswerEvery(Passwords());
    ASSERT_TRUE(Run());
    EXPECT_EQ(m_prompts.Texts(), std::vector<std::string>{fault_catalog::kDone})
        << m_board->Summary();
    EXPECT_EQ(m_port.IsOpen(), 0);
    std::map<uint32_t, uint16_t> expected = m_image;
    if (din != 0x0510) {  // the lock passwords close the image on the password rows
      const uint16_t lock[] = {0x5555, 0x6666, 0x7777, 0x8888};
      for (uint32_t i = 0; i < 4; ++i) {
        expected[0x0040 + i] = lock[i];
      }
    }
    ExpectFlash(expected, din == 0x0810 ? 0x4000 : 0x8000);
  }

  std::map<uint32_t, uint16_t> m_image;
};

TEST_F(Soak, TwoHundredRunsAlternatingCleanAndFaultyLeaveNothingBehind) {
  const unsigned seed = Seed();
  RecordProperty("seed", std::to_string(seed));
  std::cout << "Soak seed " << seed << " (KESTRIN_SOAK_SEED=" << seed
            << " picks the same faults again)" << std::endl;
  std::mt19937 random(seed);
  const std::vector<fault_catalog::FaultCase> cases = fault_catalog::Cases(m_home);
  ProcessFigures before;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + " of seed " + std::to_string(seed));
    m_prompts.Clear();
    m_statesAtMessages.clear();
    if (run % 2 == 0) {
      // Runs 0, 2 and 4 take 0x0510, 0x0520 and 0x0810, and run 6 starts over.
      ASSERT_NO_FATAL_FAILURE(CleanRun(kRows[(run / 2) % 3]));
    } else {
      // The generator is drawn from on odd runs alone, so a seed repeats its faults as long as the
      // catalogue keeps its size and order.
      const fault_catalog::FaultCase& c = cases[random() % cases.size()];
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(RunFaultCase(c));
    }
    if (run + 1 == kWarmUpRuns) {
      m_board.reset();
      before = Measure();
    }
  }
  m_board.reset();
  const ProcessFigures after = Measure();
  RecordProperty("descriptors",
                 std::to_string(before.descriptors) + " -> " + std::to_string(after.descriptors));
  RecordProperty("threads",
                 std::to_string(before.threads) + " -> " + std::to_string(after.threads));
  RecordProperty("rss_kb", std::to_string(before.rssKb) + " -> " + std::to_string(after.rssKb));
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.threads, before.threads);
  // Memory gets a margin, while descriptors and threads must match exactly. A drop in memory
  // passes, since the difference is then negative.
  EXPECT_LE(after.rssKb - before.rssKb, kRssGrowthLimitKb)
      << "resident memory grew from " << before.rssKb << " KiB to " << after.rssKb << " KiB";
}

}  // namespace
