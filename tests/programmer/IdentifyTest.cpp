/*
 * Tests the step in which the programmer learns which device it talks to. The target sends three
 * words, 1, the DIN value and 1; the programmer then asks the dialog, sends a sector mask with any
 * unlock passwords, and waits for their echo. Tests start a run, pass the kernel stage, queue the
 * packet and call Tick to have it handled. Callbacks on the prompts tick or stop the programmer
 * while a dialog or message is open.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "ProgrammerFixture.h"
#include "platform/Paths.h"

namespace {

const char* const kMismatch =
    "Queue Comparison Error ! \n Returned character doesnt match the local queue\n Terminating "
    "Program.";

using Identification = ProgrammerFixture;

// Whatever is not set here, such as the passwords, stays as AllSectors gives it. flags needs four
// entries, since they are indexed without a check; they are ints so that a case can pass values
// other than 0 and 1.
PassWordAnswer Answer(std::vector<int> flags, int samePass, int skip) {
  PassWordAnswer answer = ProgrammerFixture::AllSectors();
  answer.m_bFlagS0 = flags[0];
  answer.m_bFlagS1 = flags[1];
  answer.m_bFlagS2 = flags[2];
  answer.m_bFlagS3 = flags[3];
  answer.m_bFlagSamePass = samePass;
  answer.m_bSkipSeperatePass = skip;
  return answer;
}

// Takes first by value and extends that copy, so the caller's vector, such as the shared unlock
// bytes, stays unchanged.
template <typename T>
std::vector<T> Concat(std::vector<T> first, const std::vector<T>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST_F(Identification, SendsWhatTheDialogAnsweredAndAppendsTheLockPasswords) {
  // Unlock passwords 1111..4444 and lock passwords 5555..8888 unless a case says otherwise.
  const std::vector<uint8_t> unlock = WordBytes({0x1111, 0x2222, 0x3333, 0x4444});
  struct Case {
    const char* name;
    uint16_t din;
    PassWordAnswer answer;
    int enablePass;
    int sectorCount;
    std::vector<uint8_t> sent;
    std::vector<uint16_t> section;  // appended to the user image; empty for none
    const char* status;
  };
  // These four texts become the lock words of the third case: "A5c3" gives A5C3, "b" gives 000B,
  // the empty text gives 0000, and "12345" keeps its last four digits, 2345.
  PassWordAnswer mixedCase = Answer({1, 1, 1, 1}, 0, 0);
  mixedCase.m_strPass4 = "A5c3";
  mixedCase.m_strPass5 = "b";
  mixedCase.m_strPass6 = "";
  mixedCase.m_strPass7 = "12345";
  // The ffff must not turn up anywhere: with the same-password flag set, the appended section
  // repeats the unlock words 1111 to 4444.
  PassWordAnswer sameIgnoresLock = Answer({1, 1, 1, 1}, 1, 0);
  sameIgnoresLock.m_strPass4 = "ffff";
  // The first word sent has one bit per sector whose flag equals 1. Flags 1, 2, 1, 0 give bits 0
  // and 2, so 0x0005. With two sectors, flags 0, 1, 1, 1 give 0x0002, as the last two flags lie
  // beyond the sector count.
  const Case cases[] = {
      {"no security; only flags equal to 1 count",
       0x0510,
       Answer({1, 2, 1, 0}, 0, 0),
       0,
       4,
       WordBytes({0x0005}),
       {},
       "Device returned 0510 as the DIN Register contents"},
      {"skip still sends the unlock passwords",
       0x052F,
       Answer({1, 1, 1, 1}, 0, 1),
       1,
       4,
       Concat(WordBytes({0x000F}), unlock),
       {},
       "Device returned 052f as the DIN Register contents"},
      {"lock passwords appended",
       0x0520,
       mixedCase,
       1,
       4,
       Concat(WordBytes({0x000F}), unlock),
       {4, 0x0040, 0xA5C3, 0x000B, 0x0000, 0x2345},
       "Device returned 0520 as the DIN Register contents"},
      {"same passwords appended",
       0x0521,
       sameIgnoresLock,
       1,
       4,
       Concat(WordBytes({0x000F}), unlock),
       {4, 0x0040, 0x1111, 0x2222, 0x3333, 0x4444},
       "Device returned 0521 as the DIN Register contents"},
      {"two sectors only",
       0x0810,
       Answer({0, 1, 1, 1}, 0, 0),
       1,
       2,
       Concat(WordBytes({0x0002}), unlock),
       {4, 0x0040, 0x5555, 0x6666, 0x7777, 0x8888},
       "Device returned 0810 as the DIN Register contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_prompts.Clear();
    ASSERT_EQ(StartRun(), 1);
    // Has to be a copy: the peer returns a reference to the image that identification may extend.
    const std::vector<uint16_t> imageBefore = CFlashProgrammerTestPeer::UserImage(*m_programmer);
    const int32_t wordsBefore = CFlashProgrammerTestPeer::TotalWords(*m_programmer);
    // A new run tells nothing of the last one's answer.
    EXPECT_FALSE(m_programmer->SectorMaskSent().has_value());
    EXPECT_FALSE(m_programmer->LockSectionAppended());

    ASSERT_NO_FATAL_FAILURE(PassIdentification(c.din, c.answer));

    ASSERT_EQ(m_prompts.Requests().size(), 1u);
    EXPECT_EQ(m_prompts.Requests()[0].m_bEnablePass, c.enablePass);
    EXPECT_EQ(m_prompts.Requests()[0].m_nSectorCount, c.sectorCount);
    EXPECT_STREQ(m_programmer->Progress().status.c_str(), c.status);
    EXPECT_EQ(m_programmer->Progress().percent, 100);
    EXPECT_EQ(m_target->Receive(c.sent.size()), c.sent);
    // Each byte sent is also queued for comparison with its echo: 2 for the mask alone, 10 when
    // four passwords follow.
    EXPECT_EQ(CFlashProgrammerTestPeer::EchoCount(*m_programmer), c.sent.size());
    const std::vector<uint16_t> expectedImage = Concat(imageBefore, c.section);
    EXPECT_EQ(CFlashProgrammerTestPeer::UserImage(*m_programmer), expectedImage);
    // The image grows by six words, but the total rises by four, the number of passwords; the two
    // words in front of them are not counted.
    EXPECT_EQ(CFlashProgrammerTestPeer::TotalWords(*m_programmer),
              wordsBefore + (c.section.empty() ? 0 : 4));
    // Words travel low byte first, so the bytes 05 00 are the mask 0x0005.
    EXPECT_EQ(m_programmer->SectorMaskSent(), std::optional<uint16_t>(c.sent[0] | c.sent[1] << 8));
    EXPECT_EQ(m_programmer->LockSectionAppended(), !c.section.empty());
    // The target returns exactly what it received. That matches the echo queue, and the run moves
    // on to sending the clear algorithm.
    m_target->Send(c.sent);
    Tick();
    EXPECT_EQ(State(), PS_SEND_CLEAR);
    EXPECT_TRUE(Texts().empty());
    // Ends this run, so that the next case can start its own on the same fixture.
    m_programmer->Stop();
  }
}

TEST_F(Identification, BadPacketsStopTheRunWithTheirMessage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int quietTicks;  // ticks that still wait before the failing one
    const char* message;
    // Shows how far the packet was read. Five bytes are one short of three words and stay
    // untouched; a wrong first word stops after two bytes and leaves four; a wrong third word
    // leaves none.
    uint32_t leftInPort;
  };
  const Case cases[] = {
      {"five bytes only",
       {0x01, 0x00, 0x10, 0x05, 0x01},
       39,
       "Timed out waiting for DINR packet from target.\nTerminating Programmer.\n\t\t\t\t      "
       "               ",
       5},
      {"first word not 1", WordBytes({2, 0x0510, 1}), 0,
       "Error encountered in getting the DIN packet from the Device \n The first TRUE word was "
       "incorrect",
       4},
      {"third word not 1", WordBytes({1, 0x0510, 0x0101}), 0,
       "Error encountered in getting the DIN packet from the Device \n The second TRUE word was "
       "incorrect",
       0},
      {"unknown device", DinPacket(0x0530), 0,
       "Device returned an unidentified DIN Code. \n\nTerminating Programmer.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_prompts.Clear();
    // Both logs gather over the whole test, so they are emptied before each case to hold just its
    // own message.
    m_statesAtMessages.clear();
    ASSERT_EQ(StartRun(), 1);
    ASSERT_NO_FATAL_FAILURE(PassKernel());
    ASSERT_NO_FATAL_FAILURE(m_target->Send(c.bytes));
    if (c.quietTicks > 0) {
      // Covers the ticks that must still wait. The failure is due on the tick after them, the
      // fortieth for the short packet.
      Tick(c.quietTicks);
      EXPECT_TRUE(Texts().empty());
      EXPECT_STREQ(m_programmer->Progress().status.c_str(), "Identifying device");
    }

    Tick();

    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    // The state is already PS_STOP when the message appears, so ticks that run while it is shown
    // cannot carry on with the packet. One more tick then finishes the run.
    EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
    EXPECT_EQ(m_port->ReceivedCount(), c.leftInPort);
    EXPECT_TRUE(m_prompts.Requests().empty()) << "no dialog for a failed identification";
    Tick();
    EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
  }
}

TEST_F(Identification, MissingClearFileStopsBeforeTheOtherAlgorithmsAndTheDialog) {
  const std::string clear = paths::UnderHome(m_home, "Algos\\VX7E\\Clear\\Clear.out");
  // Removes the folder with all of this device's algorithms, while the path of the clear file is
  // kept for the expected message.
  std::filesystem::remove_all(paths::UnderHome(m_home, "Algos\\VX7E"));
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(PassKernel());
  ASSERT_NO_FATAL_FAILURE(m_target->Send(DinPacket(0x0810)));
  // Like a message box, each message keeps ticking while it is shown.
  std::vector<int> openAfterNestedTicks;
  // The state is noted before the nested ticks, which may change it.
  m_prompts.OnMessage([&] {
    m_statesAtMessages.push_back(State());
    Tick(3);
    openAfterNestedTicks.push_back(m_port->IsOpen());
  });

  Tick();

  // Erase and Program are missing too; only the first failure is reported.
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "ERROR: Unable to open" + clear + "\nConversion aborted",
                         "Could not open programming algos for the VX7E:\n\t\t\t\t\t\t \nCould "
                         "not continue on to programming"}));
  // During the first message the run is on hold, so nested ticks do nothing and the port stays
  // open. By the second it is in PS_STOP, and the nested ticks close the port.
  EXPECT_EQ(m_statesAtMessages, (std::vector<int32_t>{PS_HOLD, PS_STOP}));
  EXPECT_EQ(openAfterNestedTicks, (std::vector<int>{1, 0})) << "closed while the message shows";
  EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
  EXPECT_TRUE(m_prompts.Requests().empty());
}

TEST_F(Identification, CancelStopsTheRunSilentlyAndSendsNothing) {
  ASSERT_EQ(StartRun(), 1);
  const std::vector<uint16_t> imageBefore = CFlashProgrammerTestPeer::UserImage(*m_programmer);
  ASSERT_NO_FATAL_FAILURE(PassKernel());
  // An empty answer stands for a cancelled dialog.
  m_prompts.Answer(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(m_target->Send(DinPacket(0x0520)));

  Tick();

  EXPECT_EQ(State(), PS_STOP);
  EXPECT_EQ(m_prompts.Requests().size(), 1u);
  EXPECT_EQ(CFlashProgrammerTestPeer::UserImage(*m_programmer), imageBefore);
  Tick();
  EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
  EXPECT_TRUE(Texts().empty());
  // Looked at after the tick that handles PS_STOP, so bytes sent while stopping would show up too.
  EXPECT_TRUE(m_target->ReceiveUntilClosed().empty());
}

TEST_F(Identification, TicksInsideTheDialogFindNothingToDo) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(PassKernel());
  std::vector<int32_t> statesInDialog;
  // Stands in for a dialog whose event loop keeps the timer running. PS_HOLD has to keep those
  // five ticks from handling the packet again or sending early.
  m_prompts.OnAsk([&] {
    Tick(5);
    statesInDialog.push_back(State());
  });
  m_prompts.Answer(AllSectors());
  ASSERT_NO_FATAL_FAILURE(m_target->Send(DinPacket(0x0510)));

  Tick();

  EXPECT_EQ(statesInDialog, std::vector<int32_t>{PS_HOLD});
  EXPECT_EQ(State(), PS_CHECK_SECURITY_ECHO);
  EXPECT_EQ(m_target->Receive(2), WordBytes({0x000F})) << "sent only after the dialog";
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Identification, RunStoppedWhileTheDialogIsOpenSendsNothingAfterIt) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(PassKernel());
  // The dialog still returns a full answer, but Stop has made the run idle by then. The programmer
  // must notice this before it uses the answer, or it would send for a run that is over.
  m_prompts.OnAsk([&] { m_programmer->Stop(); });  // the owner cancels the run meanwhile
  m_prompts.Answer(AllSectors());
  ASSERT_NO_FATAL_FAILURE(m_target->Send(DinPacket(0x0520)));

  Tick();

  EXPECT_EQ(State(), PS_IDLE);
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(m_target->ReceiveUntilClosed().empty());
}

TEST_F(Identification, BytesBehindThePacketMeetTheSecurityEcho) {
  ASSERT_EQ(StartRun(), 1);
  ASSERT_NO_FATAL_FAILURE(PassKernel());
  m_prompts.Answer(AllSectors());
  // Identification takes six bytes, so both 0x99 stay in the port ahead of the true echo. The
  // first is compared with 0x0F, the low byte of the mask, and the run stops although the right
  // bytes follow.
  ASSERT_NO_FATAL_FAILURE(
      m_target->Send(Concat(DinPacket(0x0510), std::vector<uint8_t>{0x99, 0x99})));
  Tick();
  ASSERT_EQ(State(), PS_CHECK_SECURITY_ECHO);
  ASSERT_NO_FATAL_FAILURE(EchoBurst());

  Tick();

  EXPECT_EQ(Texts(), std::vector<std::string>{kMismatch});
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
}

}  // namespace
