/*
 * Steps the programmer through the clear and erase phases and the block transfer, playing the
 * target by hand, and checks states, sent bytes, progress and message texts. The fixture's Pass
 * functions bring a run to the point under test; from there a test sends or withholds bytes
 * between ticks. A block is sent, echoed, confirmed by a status byte and closed by a flag word,
 * and PassBlock plays that exchange for the tests of whole transfers.
 */
#include <string>
#include <vector>

#include "ProgrammerFixture.h"

namespace {

const char* const kDone =
    "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t";

using PhasesAndBlocks = ProgrammerFixture;

// Sends one block's echo (and whatever the target puts behind it), then the status and the
// two-byte reply to the flag word; returns the block as the host sent it and the flag word.
struct BlockSeen {
  std::vector<uint8_t> block;
  std::vector<uint8_t> flag;
  // Read after the tick that sent the block, before its echo.
  int32_t percent = 0;
};

class Blocks : public ProgrammerFixture {
 protected:
  // Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void. Four ticks
  // make a block: send it, check the echo, take the status and send the flag word, take the reply.
  BlockSeen PassBlock() {
    BlockSeen seen;
    EXPECT_EQ(State(), PS_SEND_BLOCK);
    Tick();
    seen.percent = m_programmer->Progress().percent;
    EXPECT_EQ(State(), PS_CHECK_BLOCK_ECHO);
    seen.block = EchoBurst();
    Tick();
    EXPECT_EQ(State(), PS_BLOCK_STATUS);
    m_target->Send({0x00});
    Tick();
    EXPECT_EQ(State(), PS_LAST_FLAG_ECHO);
    seen.flag = m_target->Receive(2);
    m_target->Send({0x5A, 0xA5});  // any reply is accepted
    Tick();
    return seen;
  }

  // After the last reply the programmer is in PS_SEND_BLOCK once more, and one tick with nothing
  // left to send moves it to PS_DONE. The next tick shows the message with the state already at
  // PS_STOP, and one more finishes the run and closes the port.
  void ExpectDone() {
    EXPECT_EQ(State(), PS_SEND_BLOCK);
    Tick();
    EXPECT_EQ(State(), PS_DONE);
    Tick();
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_EQ(m_prompts.Messages()[0].text, kDone);
    EXPECT_EQ(m_prompts.Messages()[0].kind, MessageKind::Information);
    EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
    Tick();
    EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
    EXPECT_EQ(m_port->IsOpen(), 0);
  }
};

// The count word is the number of words less one: 199 stands for 200 words, 0 for a single word.
std::vector<uint8_t> BlockHeader(int address, int countWord) {
  return ProgrammerFixture::WordBytes({address, countWord});
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes) {
  return std::vector<uint8_t>(bytes.begin(),
                              bytes.begin() + std::min<std::size_t>(4, bytes.size()));
}

TEST_F(PhasesAndBlocks, StatusWaitLasts400Ticks) {
  struct Case {
    int emptyTicks;
    bool succeeds;
  };
  // A status sent after 399 empty ticks is read on the 400th; when the 400th is empty too, the
  // wait gives up.
  const Case cases[] = {{399, true}, {400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emptyTicks);
    m_prompts.Clear();
    ASSERT_EQ(StartRun(), 1);
    ASSERT_NO_FATAL_FAILURE(PassIdentification(0x0510, AllSectors()));
    ASSERT_NO_FATAL_FAILURE(PassSecurity());
    ASSERT_NO_FATAL_FAILURE(PassAlgorithm(PS_SEND_CLEAR));
    ASSERT_EQ(State(), PS_CLEAR_STATUS);

    Tick(c.emptyTicks);
    if (c.succeeds) {
      ASSERT_NO_FATAL_FAILURE(m_target->Send({0x00}));
      Tick();
      EXPECT_EQ(State(), PS_SEND_ERASE);
      EXPECT_EQ(m_programmer->Progress().percent, 100);
      EXPECT_TRUE(Texts().empty());
    } else {
      EXPECT_EQ(Texts(), std::vector<std::string>{
                             "Timed out waiting for clear status from target.\nTerminating\n\t\t\t"
                             "\t                     "});
    }
    m_programmer->Stop();
  }
}

TEST_F(PhasesAndBlocks, NonZeroStatusIsShownAsFourHexDigits) {
  struct Case {
    int32_t sendState;
    uint8_t status;
    const char* message;
  };
  // The one status byte is padded to four lower-case digits, and 0xFF has to show as 0x00ff, so it
  // must not be sign-extended on the way.
  const Case cases[] = {
      {PS_SEND_CLEAR, 0x85, "Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x0085"},
      {PS_SEND_CLEAR, 0xC3, "Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x00c3"},
      {PS_SEND_ERASE, 0xFF, "Erase Algorithm failed to erase flash ! \t\t\t\nError code 0x00ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    m_prompts.Clear();
    m_statesAtMessages.clear();
    ASSERT_EQ(StartRun(), 1);
    ASSERT_NO_FATAL_FAILURE(PassIdentification(0x0510, AllSectors()));
    ASSERT_NO_FATAL_FAILURE(PassSecurity());
    ASSERT_NO_FATAL_FAILURE(PassAlgorithm(PS_SEND_CLEAR));
    // The erase phase is reached through a clear that answered zero.
    if (c.sendState == PS_SEND_ERASE) {
      ASSERT_NO_FATAL_FAILURE(m_target->Send({0x00}));
      Tick();
      ASSERT_NO_FATAL_FAILURE(PassAlgorithm(PS_SEND_ERASE));
    }
    ASSERT_NO_FATAL_FAILURE(m_target->Send({c.status, 0x00}));

    Tick();

    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
    EXPECT_EQ(m_port->ReceivedCount(), 1u) << "only the status byte is taken";
    m_programmer->Stop();
  }
}

TEST_F(PhasesAndBlocks, StatusThatArrivesWithTheLastEchoByteIsReadOnTheNextTick) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(PassIdentification(0x0510, AllSectors()));
  ASSERT_NO_FATAL_FAILURE(PassSecurity());
  Tick();
  ASSERT_EQ(State(), PS_CHECK_CLEAR_ECHO);
  std::vector<uint8_t> echoAndStatus =
      m_target->Receive(CFlashProgrammerTestPeer::EchoCount(*m_programmer));
  // Echo and status are both waiting when the tick comes, so the echo check has to take exactly
  // EchoCount bytes and leave the status in the port for PS_CLEAR_STATUS.
  echoAndStatus.push_back(0x00);
  ASSERT_NO_FATAL_FAILURE(m_target->Send(echoAndStatus));

  Tick();
  EXPECT_EQ(State(), PS_CLEAR_STATUS);
  EXPECT_EQ(m_port->ReceivedCount(), 1u);
  EXPECT_EQ(m_programmer->Progress().percent, 0);

  Tick();
  EXPECT_EQ(State(), PS_SEND_ERASE);
  EXPECT_EQ(m_programmer->Progress().percent, 100);
}

TEST_F(Blocks, SectionOf450WordsGoesOutInThreeBlocks) {
  ASSERT_NO_FATAL_FAILURE(WriteUserFile({Code(0x8000, Ramp(450, 0x0100))}));
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(ReachBlocks());
  EXPECT_STREQ(m_programmer->Progress().status.c_str(), "Programming device  ...");
  EXPECT_EQ(m_programmer->Progress().percent, 0);

  const BlockSeen first = PassBlock();
  const BlockSeen second = PassBlock();
  const BlockSeen third = PassBlock();

  EXPECT_EQ(Head(first.block), BlockHeader(0x8000, 199));
  // The address moves on by 200 words, although the block carried 400 data bytes.
  EXPECT_EQ(Head(second.block), BlockHeader(0x8000 + 200, 199));
  EXPECT_EQ(Head(third.block), BlockHeader(0x8000 + 400, 49));
  EXPECT_EQ(first.block.size(), 4u + 400u);
  EXPECT_EQ(third.block.size(), 4u + 100u);
  EXPECT_EQ(std::vector<uint8_t>(third.block.end() - 2, third.block.end()),
            WordBytes({0x0100 + 449}));
  // Words sent so far out of 450, cut to a whole percent: 200 gives 44.4 and 400 gives 88.8.
  EXPECT_EQ((std::vector<int32_t>{first.percent, second.percent, third.percent}),
            (std::vector<int32_t>{44, 88, 100}));
  EXPECT_EQ(first.flag, WordBytes({0}));
  EXPECT_EQ(second.flag, WordBytes({0}));
  EXPECT_EQ(third.flag, WordBytes({1}));
  ASSERT_NO_FATAL_FAILURE(ExpectDone());
}

TEST_F(Blocks, PasswordSectionIsTheLastBlockAndCarriesTheLastFlag) {
  // A one-word section, and one of exactly 200 words, which fills a block and must not leave an
  // empty one behind it.
  ASSERT_NO_FATAL_FAILURE(WriteUserFile({Code(0x0300, {0xBEEF}), Code(0x0400, Ramp(200, 0x2000))}));
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(ReachBlocks(0x0520));

  const BlockSeen single = PassBlock();
  const BlockSeen whole = PassBlock();
  const BlockSeen passwords = PassBlock();

  EXPECT_EQ(single.block, WordBytes({0x0300, 0, 0xBEEF}));
  EXPECT_EQ(Head(whole.block), BlockHeader(0x0400, 199));
  EXPECT_EQ(whole.block.size(), 404u);
  // The lock passwords from AllSectors, four words at 0x0040, follow the user's sections here, so
  // flag 1 belongs to this block and not to the last user block. With the default 0x0510 of
  // ReachBlocks, the test above ends on the user's own words.
  EXPECT_EQ(passwords.block, WordBytes({0x0040, 3, 0x5555, 0x6666, 0x7777, 0x8888}));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{single.flag, whole.flag, passwords.flag}),
            (std::vector<std::vector<uint8_t>>{WordBytes({0}), WordBytes({0}), WordBytes({1})}));
  EXPECT_EQ(passwords.percent, 100);
  ASSERT_NO_FATAL_FAILURE(ExpectDone());
}

TEST_F(Blocks, BlockStatusWaitLasts400TicksAndTheFlagReply20) {
  struct Case {
    const char* name;
    bool statusComes;
    int emptyTicks;
    const char* message;  // nullptr: the wait still succeeds
  };
  const Case cases[] = {
      {"status after 399", false, 399, nullptr},
      {"status after 400", false, 400,
       "Timed out waiting for program algo status from target.\nTerminating\n\t\t\t\t         "
       "            "},
      {"flag reply after 19", true, 19, nullptr},
      {"flag reply after 20", true, 20,
       "Timed out waiting for last block word echo from target.\nTerminating Programmer.\n\t\t\t"
       "\t                     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_prompts.Clear();
    // Each case uses up one of the kRuns lines the fixture prepared, so this table can have at
    // most six rows.
    ASSERT_EQ(StartRun(), 1);
    ASSERT_NO_FATAL_FAILURE(ReachBlocks());
    Tick();
    EchoBurst();
    Tick();
    ASSERT_EQ(State(), PS_BLOCK_STATUS);
    if (c.statusComes) {
      ASSERT_NO_FATAL_FAILURE(m_target->Send({0x00}));
      Tick();
      ASSERT_EQ(State(), PS_LAST_FLAG_ECHO);
    }

    Tick(c.emptyTicks);

    if (c.message != nullptr) {
      EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    } else {
      // Two bytes serve both waits: the flag reply needs two and returns to PS_SEND_BLOCK, while
      // the status wait takes the first and gets as far as PS_LAST_FLAG_ECHO in the one tick.
      ASSERT_NO_FATAL_FAILURE(m_target->Send({0x00, 0x00}));
      Tick();
      EXPECT_EQ(State(), c.statusComes ? PS_SEND_BLOCK : PS_LAST_FLAG_ECHO);
      EXPECT_TRUE(Texts().empty());
    }
    m_programmer->Stop();
  }
}

}  // namespace
