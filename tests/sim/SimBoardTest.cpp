#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include "SimHarness.h"

#include "tools/CoffWriter.h"

namespace simtest {
namespace {

using sim::Phase;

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
  EXPECT_EQ(m_board->FlashWord(0x00FF), 0xFFFF);
  EXPECT_EQ(m_board->FlashWord(0x01C8), 0xFFFF);
  EXPECT_NE(m_board->Summary().find("reached=done"), std::string::npos) << m_board->Summary();
}

// The lenient boot loader does not hold it against a host that knocks again while the answer
// is on its way (behind a USB adapter's latency): its extra sync bytes are not taken as the
// start of the kernel.
TEST_F(SimBoardTest, AnswersOneSyncAndDropsTheSyncBytesBeforeTheKernel) {
  sim::BoardConfig config = Config();
  config.bootLoader = sim::BootLoader::Lenient;
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  ASSERT_TRUE(m_host.Write({0x55, 0x0D, 0x0D, 0x0D}));
  EXPECT_EQ(m_host.Read(1, kAnswerMs), std::vector<uint8_t>{0xAA});
  // The echo of the kernel comes next and nothing before it: a stray byte would fail it.
  ASSERT_TRUE(m_host.Write({0x0D, 0x0D}));
  EXPECT_TRUE(m_host.SendEchoed(Kernel())) << m_host.Error();
  uint16_t din = 0;
  EXPECT_TRUE(m_host.ReadPacket(din)) << m_host.Error();
  EXPECT_EQ(EndRun().syncBytes, 1u);
}

// To a real boot loader, and to the strict one (the default), a sync byte after the answer is
// the kernel's first byte: the kernel stream breaks there and the board falls silent.
TEST_F(SimBoardTest, StrictlyTakesASyncByteAfterItsAnswerForTheKernel) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(Config()));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  ASSERT_TRUE(m_host.Write({0x55, 0x0D}));
  EXPECT_EQ(m_host.Read(1, kAnswerMs), std::vector<uint8_t>{0xAA});
  std::vector<uint8_t> late = Kernel();
  late.insert(late.begin(), 0x0D);
  ASSERT_TRUE(m_host.Write(late));

  const sim::Report run = EndRun();
  EXPECT_EQ(run.syncBytes, 1u);
  EXPECT_EQ(run.reached, Phase::Kernel);
  EXPECT_EQ(run.streamMismatch.rfind("kernel:0 (word 0) received 0x0d", 0), 0u)
      << run.streamMismatch;
  EXPECT_EQ(run.bytesSent, 1u) << "nothing after the answer: no echo";
}

// Sync bytes that reach the board before its answer has gone out were sent before any answer
// could have been on its way. A real board answers at once; the simulated one only once its
// thread runs, and does not hold that delay against the host.
TEST_F(SimBoardTest, StrictlyDropsSyncBytesThatCameBeforeItsAnswerWentOut) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(Config()));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  ASSERT_TRUE(m_host.Write({0x0D, 0x0D, 0x0D}));
  EXPECT_EQ(m_host.Read(1, kAnswerMs), std::vector<uint8_t>{0xAA});
  EXPECT_TRUE(m_host.SendEchoed(Kernel())) << m_host.Error();
  uint16_t din = 0;
  EXPECT_TRUE(m_host.ReadPacket(din)) << m_host.Error();

  const sim::Report run = EndRun();
  EXPECT_EQ(run.syncBytes, 1u);
  EXPECT_EQ(run.streamMismatch, "");
}

struct RowCase {
  uint16_t din;
  size_t securityBytes;
};

class SimRowTest : public SimTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(SimRowTest, ReportsItsDinTakesItsSecurityWordsAndRunsItsFolder) {
  const RowCase row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartBoard(Config(row.din)));
  ASSERT_NO_FATAL_FAILURE(ToSecurity(row.din));
  std::vector<uint8_t> security = Security(row.din, 0x0003, {0x1111, 0x2222, 0x3333, 0x4444});
  ASSERT_EQ(security.size(), row.securityBytes);
  ASSERT_TRUE(m_host.SendEchoed(security)) << m_host.Error();
  EXPECT_EQ(RunAlgorithm(row.din, "Clear"), 0);
  EXPECT_EQ(RunAlgorithm(row.din, "Erase"), 0);
  EXPECT_TRUE(m_host.SendEchoed(Algorithm(row.din, "Program"))) << m_host.Error();

  sim::Report run = EndRun();
  EXPECT_EQ(run.reached, Phase::Program);
  EXPECT_EQ(run.sectorCommand, 0x0003);
  if (row.securityBytes > 2) {
    EXPECT_EQ(run.unlockPasswords, (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444}));
  } else {
    EXPECT_TRUE(run.unlockPasswords.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SimRowTest,
                         ::testing::Values(RowCase{0x0510, 2}, RowCase{0x0520, 10},
                                           RowCase{0x052F, 10}, RowCase{0x0810, 10}));

struct MismatchCase {
  const char* stream;  // what the host gets wrong
  size_t byte;         // the first byte that differs
  const char* expected;
};

class SimMismatchTest : public SimTest, public ::testing::WithParamInterface<MismatchCase> {};

// The board echoes up to the first byte that differs from its own image, then falls silent.
TEST_P(SimMismatchTest, StopsAnsweringAtTheFirstDifferentByte) {
  const MismatchCase c = GetParam();
  const std::string stream = c.stream;
  ASSERT_NO_FATAL_FAILURE(StartBoard(Config(0x0810)));
  std::vector<uint8_t> bytes;
  if (stream == "kernel") {
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_TRUE(m_host.Sync()) << m_host.Error();
    bytes = Kernel();
  } else {
    ASSERT_NO_FATAL_FAILURE(ToSecurity(0x0810));
    ASSERT_TRUE(m_host.SendEchoed(Security(0x0810, 0x0003, {0, 0, 0, 0})));
    if (stream == "erase" || stream == "program") {
      ASSERT_EQ(RunAlgorithm(0x0810, "Clear"), 0);
    }
    if (stream == "program") {
      ASSERT_EQ(RunAlgorithm(0x0810, "Erase"), 0);
    }
    bytes = stream == "clear-of-VX7G" ? Algorithm(0x0510, "Clear")
            : stream == "erase"       ? Algorithm(0x0810, "Erase")
                                      : Algorithm(0x0810, "Program");
  }
  if (stream != "clear-of-VX7G") {
    bytes[c.byte] ^= 0x40;
  }
  ASSERT_TRUE(m_host.Write(bytes));
  std::vector<uint8_t> echo = m_host.Read(c.byte, kAnswerMs);
  EXPECT_EQ(echo, std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.byte));
  ExpectSilence();

  sim::Report run = EndRun();
  EXPECT_EQ(run.streamMismatch.substr(0, run.streamMismatch.find(' ')), c.expected)
      << run.streamMismatch;
  EXPECT_NE(m_board->Summary().find(std::string("mismatch=") + c.expected), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SimMismatchTest,
    ::testing::Values(MismatchCase{"kernel", 0, "kernel:0"},
                      MismatchCase{"kernel", 301, "kernel:301"},
                      MismatchCase{"erase", 2, "erase:2"},
                      // the entry point word, the stream's last two bytes
                      MismatchCase{"program", 2 * (2 + 300 + 1 + 2 + 70 + 1), "program:752"},
                      // the VX7E device has its own algorithms: their addresses differ at once
                      MismatchCase{"clear-of-VX7G", 1, "clear:1"}));

// Sectors 0..3 each hold a word; Clear and Erase act only on the selected ones.
TEST_F(SimBoardTest, ClearAndEraseTouchOnlyTheSelectedSectors) {
  TempDir dir;
  coffwriter::File file;
  for (uint32_t sector = 0; sector < 4; ++sector) {
    coffwriter::Section section;
    section.name = ".s" + std::to_string(sector);
    section.virtualAddress = sector * 0x2000 + 0x10;
    section.words = {0x1234};
    file.sections.push_back(section);
  }
  ASSERT_TRUE(coffwriter::WriteFile(dir.Path() + "start.out", file));
  sim::BoardConfig config = Config(0x0510);
  config.start = sim::StartState::Programmed;
  config.coffPath = dir.Path() + "start.out";
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(ToSecurity(0x0510));
  ASSERT_TRUE(m_host.SendEchoed(Security(0x0510, 0x0006, {})));

  ASSERT_EQ(RunAlgorithm(0x0510, "Clear"), 0);
  EXPECT_EQ(m_board->FlashWord(0x0010), 0x1234);
  EXPECT_EQ(m_board->FlashWord(0x2010), 0x0000);
  EXPECT_EQ(m_board->FlashWord(0x3FFF), 0x0000);
  EXPECT_EQ(m_board->FlashWord(0x4010), 0x0000);
  EXPECT_EQ(m_board->FlashWord(0x6010), 0x1234);
  ASSERT_EQ(RunAlgorithm(0x0510, "Erase"), 0);
  EXPECT_EQ(m_board->FlashWord(0x0010), 0x1234);
  EXPECT_EQ(m_board->FlashWord(0x2010), 0xFFFF);
  EXPECT_EQ(m_board->FlashWord(0x4010), 0xFFFF);
  EXPECT_EQ(m_board->FlashWord(0x6010), 0x1234);
}

struct BlockCase {
  const char* name;
  uint16_t din;
  uint16_t sectors;
  std::vector<uint16_t> before;  // programmed at `address` by an earlier block, if any
  uint16_t address;
  std::vector<uint16_t> words;
  uint8_t status;
  std::vector<uint16_t> after;  // the flash from `address` on afterwards
};

class SimBlockTest : public SimTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(SimBlockTest, WritesTheWayFlashDoes) {
  const BlockCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartBoard(Config(c.din)));
  ASSERT_NO_FATAL_FAILURE(ToBlocks(c.din, c.sectors));
  if (!c.before.empty()) {
    ASSERT_EQ(SendBlock(c.address, c.before), 0);
    ASSERT_TRUE(m_host.SendFlag(0)) << m_host.Error();
  }
  EXPECT_EQ(SendBlock(c.address, c.words), c.status);
  for (size_t i = 0; i < c.after.size(); ++i) {
    EXPECT_EQ(m_board->FlashWord(c.address + static_cast<uint32_t>(i)), c.after[i]) << i;
  }
  if (c.status != 0) {
    // A failed block ends the algorithm: no answer to a flag word.
    ASSERT_TRUE(m_host.Write(sim::CScriptHost::Words({0})));
    ExpectSilence();
    EXPECT_EQ(EndRun().blocksFailed, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SimBlockTest,
    ::testing::Values(
        BlockCase{"erased", 0x0510, 0x0001, {}, 0x0040, {0x1234, 0x0000}, 0, {0x1234, 0x0000}},
        BlockCase{"only1to0", 0x0510, 0x0001, {0x0F0F}, 0x0010, {0x0F00}, 0, {0x0F00}},
        BlockCase{"notErased", 0x0510, 0x0001, {0x0F0F}, 0x0010, {0x00F0}, 0x02, {0x0F0F}},
        BlockCase{"secondWordNotErased",
                  0x0510,
                  0x0001,
                  {0xFFFF, 0x0000},
                  0x0010,
                  {0x5555, 0x0001, 0x6666},
                  0x02,
                  {0x5555, 0x0000, 0xFFFF}},
        BlockCase{"unselectedSector", 0x0510, 0x0001, {}, 0x2000, {0x1111}, 0x01, {0xFFFF}},
        BlockCase{"runsOffTheFlash", 0x0510, 0x000F, {}, 0x7FFE, {1, 2, 3, 4}, 0x01, {1, 2}},
        // the 0x0810 device has two sectors whatever the command's bits 2 and 3 say
        BlockCase{"thirdSectorOfVX7E", 0x0810, 0x000F, {}, 0x4000, {0x1111}, 0x01, {0xFFFF}}),
    CaseName<BlockCase>);

struct LockCase {
  const char* name;
  uint16_t din;
  std::optional<std::array<uint16_t, 4>> lock;
  std::vector<uint16_t> unlock;
  uint8_t clearStatus;
  const char* summaryLock;
};

class SimLockTest : public SimTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(SimLockTest, ClearNeedsTheRightPasswordsOnALockedDevice) {
  const LockCase c = GetParam();
  sim::BoardConfig config = Config(c.din);
  config.lockPasswords = c.lock;
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(ToSecurity(c.din));
  ASSERT_TRUE(m_host.SendEchoed(Security(c.din, 0x0003, c.unlock)));
  EXPECT_EQ(RunAlgorithm(c.din, "Clear"), c.clearStatus);
  if (c.clearStatus == 0) {
    EXPECT_EQ(m_board->FlashWord(0x0040), 0x0000);
    // Still unlocked for Erase, though Clear has turned the password words to zero.
    EXPECT_EQ(RunAlgorithm(c.din, "Erase"), 0);
    EXPECT_EQ(m_board->FlashWord(0x0040), 0xFFFF);
  } else {
    EXPECT_EQ(m_board->FlashWord(0x0040), (*c.lock)[0]);
    EXPECT_EQ(m_board->FlashWord(0x2000), 0xFFFF);
    ExpectSilence();
  }
  sim::Report run = EndRun();
  EXPECT_NE(m_board->Summary().find(std::string("lock=") + c.summaryLock), std::string::npos)
      << m_board->Summary();
  EXPECT_EQ(m_board->Summary().find("1111"), std::string::npos) << "passwords never shown";
}

const std::array<uint16_t, 4> kLock = {0x1111, 0x2222, 0x3333, 0xBEEF};

INSTANTIATE_TEST_SUITE_P(
    Locks, SimLockTest,
    ::testing::Values(
        LockCase{"rightPasswords", 0x0520, kLock, {0x1111, 0x2222, 0x3333, 0xBEEF}, 0, "unlocked"},
        LockCase{"oneWordWrong", 0x0520, kLock, {0x1111, 0x2222, 0x3333, 0xBEEE}, 0x80, "refused"},
        LockCase{"wrongOnVX7E", 0x0810, kLock, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x80, "refused"},
        LockCase{"erasedPasswordsDoNotLock", 0x0520, std::nullopt, {1, 2, 3, 4}, 0, "open"},
        // the device without code security ignores the words at 0x0040
        LockCase{"noCodeSecurity", 0x0510, kLock, {}, 0, "none"}),
    CaseName<LockCase>);

TEST_F(SimBoardTest, ASecondRunStartsAtTheBootLoaderWithTheFlashKept) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(Config(0x0510)));
  ASSERT_NO_FATAL_FAILURE(ToBlocks(0x0510, 0x0001));
  ASSERT_EQ(SendBlock(0x0020, {0xCAFE}), 0);
  ASSERT_TRUE(m_host.SendFlag(1));
  EXPECT_EQ(EndRun().reached, Phase::Done);

  // The second host leaves in the middle of the kernel with echoes still on their way.
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  ASSERT_TRUE(m_host.Sync()) << m_host.Error();
  std::vector<uint8_t> kernel = Kernel();
  ASSERT_TRUE(m_host.Write(std::vector<uint8_t>(kernel.begin(), kernel.begin() + 100)));
  sim::Report second = EndRun();
  EXPECT_EQ(second.run, 2);
  EXPECT_EQ(second.reached, Phase::Kernel);

  ASSERT_NO_FATAL_FAILURE(ToSecurity(0x0510));
  EXPECT_EQ(m_board->Runs(), 3);
  EXPECT_EQ(m_board->FlashWord(0x0020), 0xCAFE);
}

struct LineCase {
  const char* name;
  std::function<void(termios&)> adjust;
  const char* problems;
};

class SimLineTest : public SimTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SimLineTest, ReportsHowTheHostLineDiffersFrom38400RawWithoutFlowControl) {
  const LineCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartBoard(Config()));
  ASSERT_TRUE(m_host.Open(m_board->DevicePath(), c.adjust)) << m_host.Error();
  ASSERT_TRUE(m_host.Write({0x0D}));
  sim::Report run = EndRun();
  EXPECT_TRUE(run.lineChecked);
  EXPECT_EQ(run.lineProblems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SimLineTest,
    ::testing::Values(
        LineCase{"raw38400", [](termios&) {}, ""},
        LineCase{"speed9600", [](termios& line) { cfsetspeed(&line, B9600); }, "speed=9600"},
        LineCase{"twoStopBits", [](termios& line) { line.c_cflag |= CSTOPB; }, "stopbits=2"},
        LineCase{"hardwareFlow", [](termios& line) { line.c_cflag |= CRTSCTS; }, "rts-cts"},
        LineCase{"softwareFlow", [](termios& line) { line.c_iflag |= IXON; }, "xon-xoff"},
        LineCase{"crTranslation", [](termios& line) { line.c_iflag |= ICRNL; },
                 "input-translation"},
        LineCase{"outputProcessing", [](termios& line) { line.c_oflag |= OPOST; },
                 "output-processing"},
        LineCase{"canonical", [](termios& line) { line.c_lflag |= ICANON; }, "canonical"},
        LineCase{"echo", [](termios& line) { line.c_lflag |= ECHO; }, "echo-or-signals"},
        LineCase{"canonicalAndSoftwareFlow",
                 [](termios& line) {
                   line.c_lflag |= ICANON;
                   line.c_iflag |= IXOFF;
                 },
                 "xon-xoff+canonical"}),
    CaseName<LineCase>);

// The paced path carries a whole stream intact; its rate is measured by the pacing benchmark,
// not here.
TEST_F(SimBoardTest, PacedBoardEchoesAWholeStream) {
  sim::BoardConfig config = Config();
  config.baud = 38400;
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  ASSERT_TRUE(m_host.Sync()) << m_host.Error();
  ASSERT_TRUE(m_host.SendEchoed(Kernel())) << m_host.Error();
  uint16_t din = 0;
  ASSERT_TRUE(m_host.ReadPacket(din)) << m_host.Error();
  EXPECT_EQ(din, 0x0510);
}

}  // namespace
}  // namespace simtest
