/*
 * Drives a simulated board through one whole run: two blocks go out, with flag 0 after the first
 * to carry on and flag 1 after the second to finish. The run's report is then checked against what
 * was sent, and the flash against the words of the blocks.
 */
#include <gtest/gtest.h>

#include "SimHarness.h"
#include "tools/CoffWriter.h"

namespace simtest {
namespace {

using sim::Phase;

// Each word adds one to both bytes, as in 0x1200, 0x1301, 0x1402, so a lost, shifted or
// byte-swapped word shows up in the comparison.
std::vector<uint16_t> Pattern(size_t count, uint16_t seed) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i < count; ++i) {
    words.push_back(static_cast<uint16_t>(seed + i * 0x0101));
  }
  return words;
}

using SimBoardTest = SimTest;

TEST_F(SimBoardTest, ProgramsBlocksIntoTheSelectedSectorsAndEndsOnFlagOne) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(Config(0x0510)));
  ASSERT_NO_FATAL_FAILURE(ToBlocks(0x0510, 0x0005));
  std::vector<uint16_t> first = Pattern(200, 0x1200);
  std::vector<uint16_t> second = Pattern(3, 0xA0B0);
  ASSERT_EQ(SendBlock(0x0100, first), 0);
  ASSERT_TRUE(m_host.SendFlag(0)) << m_host.Error();
  ASSERT_EQ(SendBlock(0x4000, second), 0);
  ASSERT_TRUE(m_host.SendFlag(1)) << m_host.Error();
  ExpectSilence();

  sim::Report run = EndRun();
  EXPECT_EQ(run.reached, Phase::Done);
  EXPECT_EQ(run.sectorCommand, 0x0005);
  EXPECT_EQ(run.blocksProgrammed, 2u);
  EXPECT_EQ(run.wordsProgrammed, 203u);
  EXPECT_EQ(run.largestBlock, 200u);
  EXPECT_EQ(run.flagWords, (std::vector<uint16_t>{0, 1}));
  EXPECT_TRUE(run.lineChecked);
  EXPECT_EQ(run.lineProblems, "");
  EXPECT_TRUE(run.streamMismatch.empty()) << run.streamMismatch;
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(m_board->FlashWord(0x0100 + static_cast<uint32_t>(i)), first[i]) << i;
  }
  EXPECT_EQ(m_board->FlashWord(0x4002), second[2]);
  // The words next to the first block must still read 0xFFFF: it covers 0x0100 to 0x01C7, since
  // 200 is 0xC8.
  EXPECT_EQ(m_board->FlashWord(0x00FF), 0xFFFF);
  EXPECT_EQ(m_board->FlashWord(0x01C8), 0xFFFF);
  EXPECT_NE(m_board->Summary().find("reached=done"), std::string::npos) << m_board->Summary();
}

}  // namespace
}  // namespace simtest
