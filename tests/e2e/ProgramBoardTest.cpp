/*
 * Programs a simulated board from end to end, in both step modes, and checks each run from three
 * sides: the messages the user saw, the report the board kept and the words in its flash.
 * UserSections gives the file to program, and ImageWords works out from the same list what must
 * arrive. The fixture outlives the passes of a test's loop, so a pass first clears the recorded
 * prompts and states, then starts a new board, sets the answer, runs, and waits for the board to
 * go idle before reading its report.
 */
#include <array>
#include <map>
#include <string>
#include <vector>

#include "BoardRunFixture.h"

namespace {

using namespace std::chrono_literals;

const char* const kDone =
    "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t";

using ProgramBoard = BoardRunInBothModes;

// Sections that must reach the flash, and three that must not.
std::vector<coffwriter::Section> UserSections() {
  // ImageWords drops this section by its exact flags value, 0x0080, so a change here needs one
  // there. The next one is dropped by its page, not by its flags.
  coffwriter::Section bss = BoardRunFixture::Code(0x3000, {0x1234, 0x1234});
  bss.name = ".bss";
  bss.flags = 0x0080;
  coffwriter::Section page1 = BoardRunFixture::Code(0x3100, {0x5678});
  page1.name = ".xdata";
  page1.flags = 0x0040;
  page1.page = 1;
  coffwriter::Section empty = BoardRunFixture::Code(0x3200, {});
  empty.name = ".empty";
  // In blocks of at most 200 words, the 450 words make 200 + 200 + 50, the single word one block
  // and the last 200 one more: 5 blocks in all. Password programming adds a sixth.
  return {BoardRunFixture::Code(0x0100, BoardRunFixture::Ramp(450, 0x1000)),
          bss,
          BoardRunFixture::Code(0x0400, {0xBEEF}),
          page1,
          BoardRunFixture::Code(0x2000, BoardRunFixture::Ramp(200, 0x4000)),
          empty};
}

std::map<uint32_t, uint16_t> ImageWords() {
  std::map<uint32_t, uint16_t> words;
  for (const coffwriter::Section& section : UserSections()) {
    if (section.flags == 0x0080 || section.page != 0) {
      continue;
    }
    for (std::size_t n = 0; n < section.words.size(); ++n) {
      words[section.virtualAddress + static_cast<uint32_t>(n)] = section.words[n];
    }
  }
  return words;
}

// Keeps the fixture's password words and replaces just the flags, so the unlock and lock words in
// the table must equal those in Passwords().
PassWordAnswer Answer(std::array<int, 4> sectors, int samePass, int skip) {
  PassWordAnswer answer = BoardRunFixture::Passwords();
  answer.m_bFlagS0 = sectors[0];
  answer.m_bFlagS1 = sectors[1];
  answer.m_bFlagS2 = sectors[2];
  answer.m_bFlagS3 = sectors[3];
  answer.m_bFlagSamePass = samePass;
  answer.m_bSkipSeperatePass = skip;
  return answer;
}

struct RowCase {
  const char* name;
  uint16_t din;
  int baud;
  PassWordAnswer answer;
  // Bit n stands for sector n: the answer {1, 1, 0, 1} gives 1 + 2 + 8 = 0x000B. Sectors the
  // device lacks are left out, so four chosen on 0x0810 give 0x0003.
  uint16_t sectorCommand;
  std::vector<uint16_t> unlock;     // as the board received them; none on row 0x0510
  std::vector<uint16_t> passwords;  // in flash at 0x0040..0x0043; none when not programmed
  uint32_t flashWords;
  std::size_t blocks;
};

TEST_P(ProgramBoard, EachDeviceRowTakesTheImageAndWhatTheDialogAnswered) {
  const std::vector<uint16_t> unlock = {0x1111, 0x2222, 0x3333, 0x4444};
  const std::vector<uint16_t> lock = {0x5555, 0x6666, 0x7777, 0x8888};
  const RowCase cases[] = {
      {"0x0510, two sectors", 0x0510, 0, Answer({1, 1, 0, 0}, 0, 0), 0x0003, {}, {}, 0x8000, 5},
      {"0x052F finds 0x0520, lock passwords", 0x052F, 0, Answer({1, 1, 1, 1}, 0, 0), 0x000F, unlock,
       lock, 0x8000, 6},
      {"0x0520 at line speed, same passwords", 0x0520, 38400, Answer({1, 1, 1, 1}, 1, 0), 0x000F,
       unlock, unlock, 0x8000, 6},
      {"0x0520, skip password programming",
       0x0520,
       0,
       Answer({1, 1, 0, 1}, 0, 1),
       0x000B,
       unlock,
       {},
       0x8000,
       5},
      {"0x0810 never sends sectors 2 and 3", 0x0810, 0, Answer({1, 1, 1, 1}, 0, 0), 0x0003, unlock,
       lock, 0x4000, 6},
  };
  ASSERT_NO_FATAL_FAILURE(WriteUserFile(UserSections()));
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_prompts.Clear();
    m_statesAtMessages.clear();
    sim::BoardConfig config;
    config.din = c.din;
    config.baud = c.baud;
    ASSERT_NO_FATAL_FAILURE(StartBoard(config));
    m_prompts.AnswerEvery(c.answer);

    ASSERT_TRUE(Run()) << ::testing::PrintToString(m_prompts.Texts());

    // Comparing the whole list makes an extra warning fail the row as surely as a missing success
    // message.
    EXPECT_EQ(m_prompts.Texts(), std::vector<std::string>{kDone});
    EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
    EXPECT_EQ(m_port.IsOpen(), 0);
    ASSERT_TRUE(m_board->WaitIdle(10000));
    const sim::Report report = m_board->LastRun();
    EXPECT_EQ(report.reached, sim::Phase::Done) << m_board->Summary();
    EXPECT_TRUE(report.lineChecked && report.lineProblems.empty()) << report.lineProblems;
    EXPECT_EQ(report.sectorCommand, c.sectorCommand);
    EXPECT_EQ(report.unlockPasswords, c.unlock);
    // Just the last block carries flag 1: with 5 blocks the board must have seen 0, 0, 0, 0, 1.
    std::vector<uint16_t> flags(c.blocks, 0);
    flags.back() = 1;
    EXPECT_EQ(report.flagWords, flags);
    EXPECT_EQ(report.largestBlock, 200u);
    std::map<uint32_t, uint16_t> expected = ImageWords();
    // The password words lie below the image's first address, 0x0100, so adding them replaces no
    // image word.
    for (std::size_t n = 0; n < c.passwords.size(); ++n) {
      expected[0x0040 + static_cast<uint32_t>(n)] = c.passwords[n];
    }
    ExpectFlash(expected, c.flashWords);
  }
}

// A real boot loader takes any byte after its answer for the kernel's first. Behind a USB
// adapter's 16 ms timer the answer takes more than a tick to come back, and a run that knocked
// again every tick would break its own download there.
TEST_P(ProgramBoard, TheStrictBootLoaderHearsOneSyncByteBehindAnAdapterToo) {
  const std::vector<coffwriter::Section> image = {Code(0x0100, Ramp(300, 0x2000))};
  ASSERT_NO_FATAL_FAILURE(WriteUserFile(image));
  std::map<uint32_t, uint16_t> expected;
  for (std::size_t n = 0; n < image[0].words.size(); ++n) {
    expected[0x0100 + static_cast<uint32_t>(n)] = image[0].words[n];
  }
  for (const int latencyMs : {0, 16}) {
    SCOPED_TRACE(latencyMs);
    m_prompts.Clear();
    m_statesAtMessages.clear();
    sim::BoardConfig config;
    config.bootLoader = sim::BootLoader::Strict;
    config.latencyMs = latencyMs;
    ASSERT_NO_FATAL_FAILURE(StartBoard(config));
    m_prompts.AnswerEvery(Passwords());

    ASSERT_TRUE(Run()) << ::testing::PrintToString(m_prompts.Texts());

    EXPECT_EQ(m_prompts.Texts(), std::vector<std::string>{kDone}) << m_board->Summary();
    ASSERT_TRUE(m_board->WaitIdle(10000));
    const sim::Report report = m_board->LastRun();
    // Checked apart from the flash, so that a second knock shows up as such and not just as a
    // failed download.
    EXPECT_EQ(report.syncBytes, 1u);
    EXPECT_EQ(report.streamMismatch, "");
    EXPECT_EQ(report.reached, sim::Phase::Done) << m_board->Summary();
    ExpectFlash(expected, 0x8000);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ProgramBoard,
                         ::testing::Values(StepMode::Event, StepMode::FixedTick), ModeName);

}  // namespace
