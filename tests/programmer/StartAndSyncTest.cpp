/*
 * Drives the programmer tick by tick through its start and the synchronisation that comes before
 * the kernel is sent. The test starts a run, ticks the host and answers as the target in between,
 * then looks at the state, the percentage, the messages and the bytes on the line. A failed run
 * takes two ticks to end: the first reports and enters PS_STOP, the next closes the port and marks
 * the run finished. Start failures are checked separately: each must give its own message and
 * leave the port closed.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ProgrammerFixture.h"
#include "platform/Paths.h"
#include "platform/SettingsNames.h"
#include "serial/CMemoryLine.h"

namespace {

const char* const kSyncFailed =
    "Failed to synchronize communications !                            \n Terminating programmer";
const char* const kStray =
    "Stray character received from Target \nTerminating Programmer\n\t\t\t\t\t";
const char* const kTooMany =
    " Error in serial communications: More than the expected number of characters was received "
    "!!";

using StartAndSync = ProgrammerFixture;

// 0x0D is the host's knock and 0xAA the one right answer. The tick that reads the answer only
// changes the state; the kernel goes out on the tick after it, and from then on echoes are
// outstanding. The percentage counts knocks, so it stays at 1.
TEST_F(StartAndSync, TargetThatAnswersTheFirstSyncByteGetsTheKernelNext) {
  ASSERT_EQ(StartRun(), 1);
  EXPECT_STREQ(m_programmer->Progress().status.c_str(), "Initializing device");
  EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 0);

  Tick();
  EXPECT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
  EXPECT_EQ(m_programmer->Progress().percent, 1);
  m_target->Send({0xAA});
  Tick();
  EXPECT_EQ(State(), PS_SEND_KERNEL);
  Tick();
  EXPECT_EQ(State(), PS_WAIT_KERNEL_ECHO);
  EXPECT_GT(CFlashProgrammerTestPeer::EchoCount(*m_programmer), 0u);
  EXPECT_EQ(m_programmer->Progress().percent, 1);
  EXPECT_TRUE(Texts().empty());
}

// The percentage reaches 100 with the hundredth knock, yet the run is still alive then. Only the
// 101st tick gives up, and the percentage stays at 100 instead of following the count.
TEST_F(StartAndSync, SilentTargetGets101SyncBytesThenTheRunStops) {
  ASSERT_EQ(StartRun(), 1);
  Tick(100);
  EXPECT_EQ(m_programmer->Progress().percent, 100);
  EXPECT_TRUE(Texts().empty());

  Tick();

  EXPECT_EQ(Texts(), std::vector<std::string>{kSyncFailed});
  // The state was already PS_STOP when the message was shown, not changed after it.
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
  EXPECT_EQ(m_programmer->Progress().percent, 100);
  Tick();
  EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
  EXPECT_EQ(State(), PS_IDLE);
  EXPECT_EQ(m_port->IsOpen(), 0);
  EXPECT_EQ(m_target->ReceiveUntilClosed(), std::vector<uint8_t>(101, 0x0D));
}

// A station's slot knocks slowly and for as long as it takes, without a word, until a board
// that has just been plugged in answers.
TEST_F(StartAndSync, ASlotWaitingForABoardKnocksSlowlyUntilOneAnswers) {
  RunRequest request = Request();
  request.waitForBoard = std::chrono::milliseconds(300);
  ASSERT_EQ(StartRun(request), 1);
  // A tick stands for 10 ms, so 300 ms are 30 ticks and 1500 ticks hold 50 knocks. The next 3000
  // bring the total to 150, well past the 101 at which an ordinary run gives up.
  Tick(30 * 50);
  EXPECT_EQ(m_programmer->Progress().percent, 50) << "one knock in 300 ms";
  Tick(30 * 100);
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(m_target->Receive(150), std::vector<uint8_t>(150, 0x0D));
  m_target->Send({0xAA});
  Tick();
  EXPECT_EQ(State(), PS_SEND_KERNEL);
}

struct WrongAnswer {
  const char* name;
  std::vector<uint8_t> bytes;  // what the target has sent before the first tick looks
  const char* message;
  uint32_t leftInPort;
};

TEST_F(StartAndSync, AnythingButOneAnswerByteStopsTheRun) {
  // More than one waiting byte is an error by its count alone, even if each is the right answer,
  // and the bytes stay in the port. A single byte is read before it is judged, which leaves 0.
  const WrongAnswer cases[] = {
      {"two bytes, both the right answer", {0xAA, 0xAA}, kTooMany, 2},
      {"three bytes", {0x01, 0x02, 0x03}, kTooMany, 3},
      {"a stray byte", {0x55}, kStray, 0},
      {"a zero byte", {0x00}, kStray, 0},
  };
  for (const WrongAnswer& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so what the previous one recorded has to go first.
    m_prompts.Clear();
    m_statesAtMessages.clear();
    ASSERT_EQ(StartRun(), 1);
    // Sent before the first tick, so the host finds the bytes before it has knocked: hence 0
    // percent and an empty line at the end.
    ASSERT_NO_FATAL_FAILURE(m_target->Send(c.bytes));

    Tick();

    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
    EXPECT_EQ(m_port->ReceivedCount(), c.leftInPort);
    EXPECT_EQ(m_programmer->Progress().percent, 0);
    Tick();
    EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
    EXPECT_EQ(m_port->IsOpen(), 0);
    EXPECT_TRUE(m_target->ReceiveUntilClosed().empty()) << "no sync byte was due";
  }
}

// The boot loader takes any byte after its answer for the kernel's first, so a knock is repeated
// only once the last one's answer would have come: the tick it has always been given, plus the
// line's delivery latency, in whole ticks. A silent target still gets 101 knocks, and the
// percentage still counts them.
TEST_F(StartAndSync, KnocksNoFasterThanAnAnswerCanComeBack) {
  struct Case {
    std::chrono::milliseconds latency;
    int ticksApart;
  };
  // With ticks of 10 ms the gap is one tick plus the latency rounded up to whole ticks: 10 ms
  // gives 1 + 1 = 2, 11 ms gives 1 + 2 = 3.
  const Case cases[] = {
      {std::chrono::milliseconds(0), 1},  {std::chrono::milliseconds(1), 2},
      {std::chrono::milliseconds(10), 2}, {std::chrono::milliseconds(11), 3},
      {std::chrono::milliseconds(17), 3},  // a USB adapter's common timer and a frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latency.count());
    m_prompts.Clear();
    m_lines.front()->DeclareDeliveryLatency(c.latency);
    ASSERT_EQ(StartRun(), 1);
    // Long enough for the 101st knock and no longer. Three ticks apart, knocks fall on ticks 1, 4,
    // 7 and so on, and tick 301 has (301 - 1) / 3 + 1 = 101.
    for (int tick = 1; tick <= 1 + 100 * c.ticksApart; ++tick) {
      Tick();
      const int knocks = (tick - 1) / c.ticksApart + 1;
      ASSERT_EQ(m_programmer->Progress().percent, std::min(knocks, 100)) << "tick " << tick;
      // Checks both directions on every tick: no message up to knock 100, and one as soon as the
      // 101st is due.
      ASSERT_EQ(Texts().empty(), knocks <= 100) << "tick " << tick;
    }
    EXPECT_EQ(Texts(), std::vector<std::string>{kSyncFailed});
    Tick();
    EXPECT_EQ(m_target->ReceiveUntilClosed(), std::vector<uint8_t>(101, 0x0D));
  }
}

// A thread held up past the next knock (load, a debugger) may find the answer still in the
// driver, not yet taken in by the port's worker; knocking then would reach the boot loader as
// the kernel's first byte.
TEST_F(StartAndSync, AnAnswerTheWorkerHasNotTakenInYetIsNotKnockedOver) {
  ASSERT_EQ(StartRun(), 1);
  Tick();
  ASSERT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
  // Keeps the answer out of the port's count. Send would wait for that count to rise and fail at
  // its limit, so the bytes are handed over without waiting.
  m_line->IgnoreArrivals(true);
  m_target->SendWithoutWaiting({0xAA});

  Tick();

  EXPECT_EQ(State(), PS_SEND_KERNEL);
  EXPECT_EQ(m_programmer->Progress().percent, 1);
  // Closes the host's end, without which ReceiveUntilClosed would run into its limit.
  m_programmer->Stop();
  EXPECT_TRUE(m_target->ReceiveUntilClosed().empty()) << "no second sync byte";
}

using StartFailures = ProgrammerFixture;

TEST_F(StartFailures, EachIsReportedAndLeavesThePortClosed) {
  const std::string kernelPath = paths::UnderHome(m_home, "Algos\\VX7G\\Kernel\\Kernel.out");
  const std::string key = settings_names::kMachineKey;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> messages;
    MessageKind kind;  // the loader reports errors; the programmer and the port warn
  };
  // The cases run in this order and some leave traces: only the settings are rebuilt for each one,
  // while the port, the user file and the home directory stay as the previous case left them.
  const Case cases[] = {
      {"no install path key",
       [&] { m_settings = CMemorySettingsStore(); },
       {"Failed to open the registry key for the install path"},
       MessageKind::Warning},
      {"key without the install path value",
       [&] {
         m_settings = CMemorySettingsStore();
         m_settings.Write(SettingsScope::Machine, key, "Other Value", "x");
       },
       {"Failed to access the Install Path information from the registry key"},
       MessageKind::Warning},
      {"a default password that is not one to four hexadecimal digits",
       [&] {
         // Five digits, one more than the setting allows.
         m_settings.Write(SettingsScope::User, settings_names::kProfileSection,
                          settings_names::kDefaultPassword, "12345");
       },
       {"The setting \"Default Password\" in " +
        m_settings.Where(SettingsScope::User, settings_names::kProfileSection) +
        " must be one to four hexadecimal digits.\nCorrect or remove it; no port was opened."},
       MessageKind::Warning},
      {"port without a device",
       [&] {
         // An opener with no line to hand out. The later cases keep this port, so their single
         // message also shows that the files are checked before the port is opened; otherwise
         // "Failed to open COM1" would appear.
         m_port = std::make_unique<CSerialCommPort>(m_prompts, CMemoryLine::OpenerHanding({}));
       },
       {"Failed to open COM1"},
       MessageKind::Warning},
      // An image without a section would have Clear and Erase wipe the board and then end
      // without the end-of-run flag.
      {"a file with nothing to program",
       [&] {
         // One section is left out for its flags and the other for its page, so the file is well
         // formed but has nothing to program.
         coffwriter::Section bss = Code(0x1000, {1, 2, 3});
         bss.flags = 0x0080;
         coffwriter::Section page1 = Code(0x2000, {4, 5});
         page1.page = 1;
         WriteUserFile({bss, page1});
       },
       {"File contains no section to program.\nConversion aborted\n"},
       MessageKind::Error},
      // Last: the kernel stays missing.
      {"missing kernel",
       [&] {
         std::filesystem::remove(kernelPath);
         m_userPath = m_home + "missing-user.out";  // would add a message if it were opened
       },
       {"ERROR: Unable to open" + kernelPath + "\nConversion aborted"},
       MessageKind::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings = CMemorySettingsStore();
    // A valid install path is put back before each arrangement, so a case breaks only what it
    // means to break.
    m_settings.Write(SettingsScope::Machine, key, settings_names::kInstallPath, m_home);
    c.arrange();

    EXPECT_EQ(StartRun(), 0);

    EXPECT_EQ(Texts(), c.messages);
    EXPECT_EQ(m_port->IsOpen(), 0);
    for (const RecordingPrompts::Shown& shown : m_prompts.Messages()) {
      EXPECT_EQ(shown.kind, c.kind);
    }
    m_prompts.Clear();
  }
}

// A store that hands out whatever it holds, however long.
class LongValueStore : public ISettingsStore {
 public:
  SettingsStatus Read(SettingsScope, const std::string&, const std::string&,
                      std::string& value) const override {
    // 1002 characters, reported with status Ok, so only a check of the length can turn it down.
    value = "/" + std::string(1000, 'a') + "/";
    return SettingsStatus::Ok;
  }
  SettingsStatus Write(SettingsScope, const std::string&, const std::string&,
                       const std::string&) override {
    return SettingsStatus::Refused;
  }
  std::string Where(SettingsScope, const std::string&) const override { return "a test store"; }
};

TEST_F(StartFailures, InstallPathTooLongForAPathIsNotUsed) {
  LongValueStore store;
  // A programmer of its own, because it has to read from this store and not from the fixture's
  // settings.
  CFlashProgrammer programmer(m_prompts, store);

  EXPECT_EQ(programmer.Start(Request()), 0);

  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "Failed to access the Install Path information from the registry key"});
  EXPECT_EQ(m_port->IsOpen(), 0);
}

TEST_F(StartAndSync, RunAfterAnEndedRunStartsClean) {
  struct Ending {
    const char* name;
    std::function<void()> end;
  };
  // Each ending leaves something behind that could leak into the next run: outstanding echoes in
  // the first, a count of knocks and the finished flag in the second.
  const Ending endings[] = {
      {"cancelled with the kernel's echo outstanding",
       [&] {
         ASSERT_NO_FATAL_FAILURE(Synchronise());
         Tick();
         ASSERT_GT(CFlashProgrammerTestPeer::EchoCount(*m_programmer), 0u);
         m_programmer->Stop();
       }},
      {"failed on a stray byte",
       [&] {
         Tick(5);
         ASSERT_NO_FATAL_FAILURE(m_target->Send({0x55}));
         Tick(2);
         ASSERT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
       }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ASSERT_EQ(StartRun(), 1);
    // An ASSERT inside the lambda only leaves the lambda, so its failure has to be picked up here
    // to stop the test.
    ASSERT_NO_FATAL_FAILURE(ending.end());
    ASSERT_EQ(m_port->IsOpen(), 0);
    m_prompts.Clear();

    ASSERT_EQ(StartRun(), 1);

    EXPECT_EQ(State(), PS_SYNC);
    EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 0);
    EXPECT_EQ(CFlashProgrammerTestPeer::EchoCount(*m_programmer), 0u);
    Tick();
    EXPECT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
    // Counts from the start again; a count carried over from the run that failed after five knocks
    // would show more.
    EXPECT_EQ(m_programmer->Progress().percent, 1);
    EXPECT_TRUE(Texts().empty());
    m_programmer->Stop();
  }
}

}  // namespace
