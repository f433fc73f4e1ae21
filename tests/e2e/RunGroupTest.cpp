#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BoardRunFixture.h"
#include "platform/CMemorySettingsStore.h"
#include "platform/SettingsNames.h"
#include "programmer/CRunGroup.h"
#include "programmer/CStepLoop.h"
#include "serial/DeviceLine.h"
#include "sim/CSimBoard.h"
#include "support/FlashCheck.h"
#include "support/TempDir.h"
#include "support/TestPasswords.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kRunLimit = 60s;  // liveness only
const char* const kProgram = KESTRIN_SOURCE_DIR "/examples/blink.out";

// The front end of these runs: answers each board as the test says, and keeps what it was told.
class ScriptedFrontEnd : public IBoardMessages {
 public:
  void BoardMessage(int board, const std::string& text, MessageKind, const std::string&) override {
    told.push_back(std::to_string(board) + ": " + text);
  }
  std::optional<PassWordAnswer> AskSectorsAndPasswords(int board, const PassWordRequest&) override {
    return board == cancelling ? std::nullopt : std::optional(DistinctPasswords());
  }
  int cancelling = -1;
  std::vector<std::string> told;
};

// Several simulated boards on real pseudo-terminals, run as one group from this thread.
class RunGroupTest : public ::testing::TestWithParam<StepMode> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(m_dir.Path(), error)) << error;
    m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                     settings_names::kInstallPath, m_dir.Path());
  }

  void StartBoards(std::vector<sim::BoardConfig> configs) {
    for (sim::BoardConfig& config : configs) {
      config.baud = 0;
      m_boards.push_back(std::make_unique<sim::CSimBoard>(std::move(config)));
      std::string error;
      ASSERT_TRUE(m_boards.back()->Start(error)) << error;
    }
  }

  // Adds every board to the group and starts it; false when no board started.
  bool Start(CRunGroup& group, CStepLoop& loop) {
    for (const auto& board : m_boards) {
      BoardLine line;
      line.name = board->DevicePath();
      line.devicePath = board->DevicePath();
      const std::string device = board->DevicePath();
      group.Add(line, DeviceLineOpener([device](int) { return device; }));
    }
    RunRequest request;
    request.userFilePath = kProgram;
    request.mode = GetParam();
    return group.Start(request, loop.NewsHandler()) == 1;
  }

  // Steps the group until no board runs; false when that took longer than the bound.
  static bool StepToTheEnd(CRunGroup& group, CStepLoop& loop) {
    const Clock::time_point limit = Clock::now() + kRunLimit;
    while (loop.Step(group) && Clock::now() < limit) {
      loop.Wait(group);
    }
    return !group.Running();
  }

  TempDir m_dir{"kestrin-group-"};
  CMemorySettingsStore m_settings;
  ScriptedFrontEnd m_frontEnd;
  std::vector<std::unique_ptr<sim::CSimBoard>> m_boards;
};

// Each board ends its own way, and the group says which way from what the run did: a success,
// a failure with its message, a Cancel at the question; and whether the lock went out and was
// confirmed, went out and was never confirmed, or never went.
TEST_P(RunGroupTest, EachBoardsOutcomeAndLockAreWhatItsRunDid) {
  sim::BoardConfig secured;
  secured.din = 0x0520;
  sim::BoardConfig silentAfterLock = secured;
  silentAfterLock.faults.noFlagAnswer = sim::kFinalBlock;
  sim::BoardConfig cancelled = secured;
  sim::BoardConfig badStatus;
  badStatus.faults.status = sim::StatusCodeFault{{sim::StatusOf::Erase, 0}, 0x05};
  ASSERT_NO_FATAL_FAILURE(StartBoards({secured, silentAfterLock, cancelled, badStatus}));
  m_frontEnd.cancelling = 2;
  CStepLoop loop(GetParam());
  CRunGroup group(m_settings, m_frontEnd);
  ASSERT_TRUE(Start(group, loop));
  ASSERT_TRUE(StepToTheEnd(group, loop));

  struct Expected {
    RunResult result;
    LockState lock;
  };
  const Expected expected[] = {{RunResult::Succeeded, LockState::SentConfirmed},
                               {RunResult::Failed, LockState::SentUnconfirmed},
                               {RunResult::Cancelled, LockState::NoneSent},
                               {RunResult::Failed, LockState::NoneSent}};
  const std::vector<RunRecord> records = group.Records();
  ASSERT_EQ(records.size(), 4u);
  for (std::size_t board = 0; board < 4; ++board) {
    SCOPED_TRACE(board);
    const std::optional<BoardOutcome> outcome = group.Outcome(board);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->result, expected[board].result);
    EXPECT_EQ(outcome->lock, expected[board].lock);
    EXPECT_EQ(records[board].result, expected[board].result);
    EXPECT_EQ(records[board].passwordsProgrammed, expected[board].lock == LockState::SentConfirmed);
    EXPECT_EQ(records[board].port, m_boards[board]->DevicePath());
  }
  EXPECT_EQ(group.Outcome(0)->message.rfind("Programming completed", 0), 0u);
  EXPECT_NE(group.Outcome(3)->message.find("05"), std::string::npos) << group.Outcome(3)->message;
  ExpectFlashHolds(*m_boards[0], kProgram);
}

// Interrupting the group ends every board still running, each as interrupted, and leaves a
// board that had already ended as it ended.
TEST_P(RunGroupTest, AnInterruptEndsTheBoardsStillRunningAndKeepsTheEndedOnes) {
  sim::BoardConfig clean;
  sim::BoardConfig slow;
  slow.flashTiming = sim::FlashTiming::Real;
  ASSERT_NO_FATAL_FAILURE(StartBoards({clean, slow}));
  CStepLoop loop(GetParam());
  CRunGroup group(m_settings, m_frontEnd);
  ASSERT_TRUE(Start(group, loop));
  const Clock::time_point limit = Clock::now() + kRunLimit;
  while (loop.Step(group) && !group.Outcome(0) && Clock::now() < limit) {
    loop.Wait(group);
  }
  ASSERT_TRUE(group.Outcome(0).has_value());
  ASSERT_TRUE(group.Running()) << "the slow board's flash is still busy";

  group.Interrupt();

  EXPECT_FALSE(group.Running());
  EXPECT_EQ(group.NextStepAt(), Clock::time_point::max());
  EXPECT_EQ(group.Outcome(0)->result, RunResult::Succeeded);
  EXPECT_EQ(group.Outcome(1)->result, RunResult::Interrupted);
  EXPECT_EQ(group.Records()[1].result, RunResult::Interrupted);
}

INSTANTIATE_TEST_SUITE_P(BothModes, RunGroupTest,
                         ::testing::Values(StepMode::Event, StepMode::FixedTick), ModeName);

}  // namespace
