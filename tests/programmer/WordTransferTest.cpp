/*
 * Checks the words and downloads of a programmer run byte by byte, with the test playing the
 * target at the far end of the line. Words travel low byte first, and the bytes sent are also
 * queued so that the target's echo can be compared with them. Where a test needs a later state,
 * fixture helpers walk the run there; Tick then steps it, and the test looks at the bytes, the
 * state and the messages. A run that fails is expected to give one message and to be in PS_STOP by
 * then.
 */
#include <string>
#include <vector>

#include "ProgrammerFixture.h"

namespace {

const char* const kKernelTimeout =
    "Timed out waiting for echo of kernel from target.\nTerminating\n\t\t\t\t                     ";
const char* const kKernelMismatch =
    " Queue Comparison Error ! \n Returned character doesnt match the local queue\n Terminating "
    "Program.\t\t\n Error Transmitting the Kernel";
const char* const kTooLarge =
    "The download is too large for the echo queue (more than 5000 words).\nTerminating Programmer";

using WordTransfer = ProgrammerFixture;

TEST_F(WordTransfer, SendWordPutsTheLowByteFirstOnTheLineAndInTheEchoQueue) {
  struct Case {
    int value;
    std::vector<uint8_t> bytes;
  };
  // 0x12345 loses its top digit and leaves 0x2345, sent as 45 23; -1 leaves 0xFFFF.
  const Case cases[] = {
      {0x1234, {0x34, 0x12}},
      {-1, {0xFF, 0xFF}},       // only the low 16 bits travel
      {0x12345, {0x45, 0x23}},  //
      {0, {0x00, 0x00}},
  };
  ASSERT_EQ(StartRun(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CFlashProgrammerTestPeer::SendWord(*m_programmer, c.value), 1);
    EXPECT_EQ(m_target->Receive(2), c.bytes);
    // Draining empties the queue, so the next case finds its own two bytes and no leftovers.
    EXPECT_EQ(CFlashProgrammerTestPeer::DrainEcho(*m_programmer), c.bytes);
  }
}

TEST_F(WordTransfer, GetWordTakesTheLowByteFirst) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(m_target->Send({0x90, 0x05}));
  int word = 0;
  EXPECT_EQ(CFlashProgrammerTestPeer::GetWord(*m_programmer, word), 1);
  EXPECT_EQ(word, 0x0590);

  ASSERT_NO_FATAL_FAILURE(m_target->Send({0x90}));
  EXPECT_EQ(CFlashProgrammerTestPeer::GetWord(*m_programmer, word), 0) << "one byte is no word";
}

TEST_F(WordTransfer, EchoQueueThatCannotTakeAByteEndsTheRunOnce) {
  ASSERT_EQ(StartRun(), 1);
  // 10000 single bytes are 5000 words, which fills the queue exactly. The word that follows has
  // two bytes that find no room, yet one message is expected.
  for (int n = 0; n < 10000; ++n) {
    ASSERT_EQ(CFlashProgrammerTestPeer::PushEcho(*m_programmer, 0), 1);
  }

  EXPECT_EQ(CFlashProgrammerTestPeer::SendWord(*m_programmer, 0x1234), 1);

  EXPECT_EQ(Texts(), std::vector<std::string>{kTooLarge});
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
}

TEST_F(WordTransfer, KernelGoesOutAddressFirstWithItsSizeMinusOne) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(Synchronise());

  Tick();

  // Sections: 3 words at 0x0000, then 1 word at 0x0100; nothing follows the last.
  const std::vector<uint8_t> expected = {0x00, 0x00, 0x02, 0x00, 0x11, 0x11, 0x22, 0x22,
                                         0x33, 0x33, 0x00, 0x01, 0x00, 0x00, 0x44, 0x44};
  // The size field is the count less one, so 3 words give 02 00 and 1 word gives 00 00. Four data
  // words plus an address and a size for both sections make 8 words, hence the 16 bytes that later
  // tests receive as the kernel's burst.
  EXPECT_EQ(CFlashProgrammerTestPeer::EchoCount(*m_programmer), expected.size());
  EXPECT_EQ(m_target->Receive(expected.size()), expected);
}

TEST_F(WordTransfer, AlgorithmGoesOutWithSectionFlagsAndTheEntryPointsLow16Bits) {
  coffwriter::File clear;
  clear.entryPoint = 0x12345678;
  clear.sections = {Code(0x0200, {0xAAAA}), Code(0x0300, {0xBBBB, 0xCCCC}), Code(0x0400, {0xDDDD})};
  ASSERT_NO_FATAL_FAILURE(WriteCoff("Algos\\VX7G\\Clear\\Clear.out", clear));
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(PassIdentification(0x0510, AllSectors()));
  ASSERT_NO_FATAL_FAILURE(PassSecurity());

  Tick();

  EXPECT_EQ(State(), PS_CHECK_CLEAR_ECHO);
  EXPECT_STREQ(m_programmer->Progress().status.c_str(), "Clearing device flash ...");
  EXPECT_EQ(m_programmer->Progress().percent, 0);
  // A section is its address, its size minus one, its data and a flag, which is 0 while another
  // section follows and 1 after the last. The entry point closes the stream, cut from 0x12345678
  // to 0x5678.
  const std::vector<uint8_t> expected = WordBytes({0x0200, 0, 0xAAAA, 0,          //
                                                   0x0300, 1, 0xBBBB, 0xCCCC, 0,  //
                                                   0x0400, 0, 0xDDDD, 1,          //
                                                   0x5678});
  EXPECT_EQ(m_target->Receive(expected.size()), expected);
}

// The wait lasts 20 ticks from its start: 10 pass, half the echo arrives, 9 more leave the run
// waiting, and the next one ends it. If the bytes renewed the budget, the run would still be
// waiting then.
TEST_F(WordTransfer, KernelEchoBudgetCoversTheWholeWait) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(Synchronise());
  Tick();
  const std::vector<uint8_t> burst = m_target->Receive(16);
  Tick(10);
  // Half of the echo does not renew the budget.
  ASSERT_NO_FATAL_FAILURE(m_target->Send(std::vector<uint8_t>(burst.begin(), burst.begin() + 8)));
  Tick(9);
  EXPECT_EQ(State(), PS_WAIT_KERNEL_ECHO);
  EXPECT_TRUE(Texts().empty());

  Tick();

  EXPECT_EQ(Texts(), std::vector<std::string>{kKernelTimeout});
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
}

TEST_F(WordTransfer, EchoThatDiffersInTheLastByteIsComparedToTheEnd) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(Synchronise());
  Tick();
  std::vector<uint8_t> echo = m_target->Receive(16);
  echo.back() ^= 0xFF;
  ASSERT_NO_FATAL_FAILURE(m_target->Send(echo));
  // This tick sees that the 16 bytes are there and moves on; the comparison takes place in the
  // next one, so the wrong byte is not noticed yet.
  Tick();
  EXPECT_EQ(State(), PS_CHECK_KERNEL_ECHO);

  Tick();

  EXPECT_EQ(Texts(), std::vector<std::string>{kKernelMismatch});
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
  EXPECT_EQ(m_port->ReceivedCount(), 0u) << "every byte up to the difference was compared";
}

TEST_F(WordTransfer, BytesBehindTheEchoStayForTheNextState) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(Synchronise());
  Tick();
  std::vector<uint8_t> echoAndPacket = m_target->Receive(16);
  const std::vector<uint8_t> packet = DinPacket(0x0510);
  echoAndPacket.insert(echoAndPacket.end(), packet.begin(), packet.end());
  ASSERT_NO_FATAL_FAILURE(m_target->Send(echoAndPacket));

  // One tick to see the complete echo and one to compare it. The comparison must take just the 16
  // echo bytes, or the 6-byte packet behind them would be lost to PS_IDENTIFY.
  Tick(2);

  EXPECT_EQ(State(), PS_IDENTIFY);
  EXPECT_EQ(m_port->ReceivedCount(), 6u);
  m_prompts.Answer(AllSectors());
  Tick();
  EXPECT_EQ(State(), PS_CHECK_SECURITY_ECHO);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(WordTransfer, DownloadTooLargeForTheEchoQueueEndsTheRunBeforeItsFirstByte) {
  struct Case {
    const char* name;
    const char* file;
    std::size_t words;  // a stream of words + 2 (kernel) or + 4 (algorithm) exceeds 5000
    int32_t reach;
  };
  // The kernel comes last: once it is too large, no run gets past it.
  const Case cases[] = {
      {"Clear algorithm", "Algos\\VX7G\\Clear\\Clear.out", 4997, PS_SEND_CLEAR},
      {"kernel", "Algos\\VX7G\\Kernel\\Kernel.out", 4999, PS_SEND_KERNEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one fixture, so the messages and states of the first would otherwise count
    // in the second.
    m_prompts.Clear();
    m_statesAtMessages.clear();
    coffwriter::File file;
    // A single section keeps the overhead fixed: 4997 + 4 and 4999 + 2 both make 5001 words, one
    // more than the queue holds.
    file.sections = {Code(0x0000, Ramp(c.words, 0))};
    ASSERT_NO_FATAL_FAILURE(WriteCoff(c.file, file));
    ASSERT_EQ(StartRun(), 1);
    if (c.reach == PS_SEND_KERNEL) {
      ASSERT_NO_FATAL_FAILURE(Synchronise());
    } else {
      ASSERT_NO_FATAL_FAILURE(PassIdentification(0x0510, AllSectors()));
      ASSERT_NO_FATAL_FAILURE(PassSecurity());
    }

    Tick();

    EXPECT_EQ(Texts(), std::vector<std::string>{kTooLarge});
    EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
    Tick();
    EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
    // An empty stream up to the close shows that the size was checked before the first word went
    // out.
    EXPECT_TRUE(m_target->ReceiveUntilClosed().empty());
  }
}

TEST_F(WordTransfer, DownloadThatThePortRefusesStopsAtTheFirstWord) {
  struct Case {
    const char* name;
    int32_t reach;
    const char* message;
  };
  const Case cases[] = {
      {"kernel", PS_SEND_KERNEL, "Error transmitting character ! \nTerminating character "},
      {"algorithm", PS_SEND_CLEAR, "Error transmitting character ! \nTerminating Programmer "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_prompts.Clear();
    m_statesAtMessages.clear();
    ASSERT_EQ(StartRun(), 1);
    if (c.reach == PS_SEND_KERNEL) {
      ASSERT_NO_FATAL_FAILURE(Synchronise());
    } else {
      ASSERT_NO_FATAL_FAILURE(PassIdentification(0x0510, AllSectors()));
      ASSERT_NO_FATAL_FAILURE(PassSecurity());
    }
    // Closed at this point and not earlier, since reaching the state takes a working port.
    m_port->ClosePort();  // a closed port takes nothing

    Tick();

    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
    // No echo can come for a word the port refused, so it must not be left in the queue.
    EXPECT_EQ(CFlashProgrammerTestPeer::EchoCount(*m_programmer), 0u);
  }
}

}  // namespace
