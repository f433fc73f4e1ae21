#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BoardRunFixture.h"
#include "platform/CMemorySettingsStore.h"
#include "platform/SettingsNames.h"
#include "platform/Sha256.h"
#include "programmer/CRunGroup.h"
#include "programmer/CStepLoop.h"
#include "serial/DeviceLine.h"
#include "sim/CSimBoard.h"
#include "support/FlashCheck.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"
#include "support/TestPasswords.h"
#include "tools/CoffWriter.h"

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
    if (board == cancelling) {
      return std::nullopt;
    }
    return answer;
  }
  void BoardPlanned(int board, const RunPlan& plan) override {
    planned.push_back(std::to_string(board) + ": " + plan.Text());
  }
  std::vector<std::string> planned;
  int cancelling = -1;
  PassWordAnswer answer = DistinctPasswords();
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

  // Adds every board to the group and starts it on file; false when no board started.
  bool Start(CRunGroup& group, CStepLoop& loop, const std::string& file = kProgram) {
    for (const auto& board : m_boards) {
      BoardLine line;
      line.name = board->DevicePath();
      line.devicePath = board->DevicePath();
      const std::string device = board->DevicePath();
      group.Add(line, DeviceLineOpener([device](int) { return device; }));
    }
    RunRequest request;
    request.userFilePath = file;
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
  sim::BoardConfig lockedOtherwise = secured;
  lockedOtherwise.lockPasswords = std::array<uint16_t, 4>{0x0101, 0x0202, 0x0303, 0x0404};
  ASSERT_NO_FATAL_FAILURE(
      StartBoards({secured, silentAfterLock, cancelled, badStatus, lockedOtherwise}));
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
                               {RunResult::Failed, LockState::NoneSent},
                               {RunResult::Failed, LockState::NoneSent}};
  const std::vector<RunRecord> records = group.Records();
  ASSERT_EQ(records.size(), 5u);
  for (std::size_t board = 0; board < 5; ++board) {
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
  EXPECT_TRUE(group.Outcome(3)->detail.empty()) << "a code nobody has explained";
  // The words went out and the board never confirmed them: the user hears it may be locked.
  EXPECT_NE(group.Outcome(1)->detail.find("the board may now be locked with the words chosen"),
            std::string::npos)
      << group.Outcome(1)->detail;
  // The board held other passwords: the Clear algorithm's code says so, after its message.
  EXPECT_EQ(group.Outcome(4)->message.rfind("Clear Algorithm failed", 0), 0u);
  EXPECT_EQ(group.Outcome(4)->detail.rfind("The flash is locked: the unlock passwords did not "
                                           "match",
                                           0),
            0u)
      << group.Outcome(4)->detail;
  ExpectFlashHolds(*m_boards[0], kProgram);
}

// Interrupting the group ends every board still running, each as interrupted, and leaves a
// board that had already ended as it ended. A board stopped once Clear had begun is told so.
TEST_P(RunGroupTest, AnInterruptEndsTheBoardsStillRunningAndKeepsTheEndedOnes) {
  sim::BoardConfig clean;
  sim::BoardConfig slow;
  slow.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 3000};
  sim::BoardConfig deaf;
  deaf.faults.noSyncAnswer = true;
  ASSERT_NO_FATAL_FAILURE(StartBoards({clean, slow, deaf}));
  CStepLoop loop(GetParam());
  CRunGroup group(m_settings, m_frontEnd);
  ASSERT_TRUE(Start(group, loop));
  const Clock::time_point limit = Clock::now() + kRunLimit;
  while (loop.Step(group) && (!group.Outcome(0) || group.Progress(1).state != PS_CLEAR_STATUS) &&
         Clock::now() < limit) {
    loop.Wait(group);
  }
  ASSERT_TRUE(group.Outcome(0).has_value());
  ASSERT_EQ(group.Progress(1).state, PS_CLEAR_STATUS);
  ASSERT_EQ(group.Progress(2).state, PS_SYNC);

  group.Interrupt();

  EXPECT_FALSE(group.Running());
  EXPECT_EQ(group.NextStepAt(), Clock::time_point::max());
  EXPECT_EQ(group.Outcome(0)->result, RunResult::Succeeded);
  for (std::size_t board : {1u, 2u}) {
    EXPECT_EQ(group.Outcome(board)->result, RunResult::Interrupted);
    EXPECT_EQ(group.Records()[board].result, RunResult::Interrupted);
  }
  EXPECT_EQ(group.Outcome(1)->message.rfind("The run was stopped after the flash was cleared", 0),
            0u);
  EXPECT_EQ(group.Outcome(2)->message, "") << "nothing was cleared";
}

// What the host knows is wrong after the answer is refused before the first Clear byte: the
// board's flash holds what it held, and the plan was told before the refusal.
TEST_P(RunGroupTest, ARefusedPlanLeavesTheFlashAsItWas) {
  struct Case {
    const char* name;
    uint16_t din;
    std::vector<coffwriter::Section> sections;
    bool onlyUpperSectors;
    const char* refusal;
  };
  const auto section = [](uint16_t address, std::size_t words) {
    coffwriter::Section made;
    made.name = ".text";
    made.virtualAddress = address;
    made.words.assign(words, 0x0000);
    return made;
  };
  const Case cases[] = {
      {"the image over the password words",
       0x0520,
       {section(0x0030, 0x20)},
       false,
       "The file writes 0x0040-0x0043, the password locations of this secured device"},
      {"overlapping sections",
       0x0510,
       {section(0x0100, 0x10), section(0x0108, 4)},
       false,
       "Sections of the file overlap"},
      {"no sector of the device chosen",
       0x0810,
       {section(0x0100, 4)},
       true,
       "None of the sectors chosen is on this device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_boards.clear();
    sim::BoardConfig board;
    board.din = c.din;
    board.start = sim::StartState::Programmed;
    board.coffPath = kProgram;
    ASSERT_NO_FATAL_FAILURE(StartBoards({board}));
    coffwriter::File file;
    file.sections = c.sections;
    const std::string path = m_dir.Path() + "refused.out";
    ASSERT_TRUE(coffwriter::WriteFile(path, file));
    m_frontEnd.answer = DistinctPasswords();
    m_frontEnd.answer.m_bFlagS0 = m_frontEnd.answer.m_bFlagS1 = c.onlyUpperSectors ? 0 : 1;
    m_frontEnd.planned.clear();
    CStepLoop loop(GetParam());
    CRunGroup group(m_settings, m_frontEnd);
    ASSERT_TRUE(Start(group, loop, path));
    ASSERT_TRUE(StepToTheEnd(group, loop));

    ASSERT_TRUE(group.Outcome(0).has_value());
    EXPECT_EQ(group.Outcome(0)->result, RunResult::Failed);
    EXPECT_EQ(group.Outcome(0)->message.rfind(c.refusal, 0), 0u) << group.Outcome(0)->message;
    EXPECT_EQ(m_frontEnd.planned.size(), 1u);
    ASSERT_TRUE(m_boards[0]->WaitIdle(5000));
    const sim::Report report = m_boards[0]->LastRun();
    EXPECT_FALSE(report.sectorCommand.has_value()) << "nothing after the answer went out";
    EXPECT_FALSE(report.clearStatus.has_value());
    ExpectFlashHolds(*m_boards[0], kProgram);
  }
}

// A dry run stops once the plan is made: the board is identified and nothing is written.
TEST_P(RunGroupTest, ADryRunPlansEachBoardAndWritesNothing) {
  sim::BoardConfig board;
  board.start = sim::StartState::Programmed;
  board.coffPath = kProgram;
  ASSERT_NO_FATAL_FAILURE(StartBoards({board, board}));
  CStepLoop loop(GetParam());
  CRunGroup group(m_settings, m_frontEnd);
  for (const auto& sim : m_boards) {
    BoardLine line;
    line.name = line.devicePath = sim->DevicePath();
    const std::string device = sim->DevicePath();
    group.Add(line, DeviceLineOpener([device](int) { return device; }));
  }
  RunRequest request;
  request.userFilePath = m_dir.Path() + "other.out";
  coffwriter::File file;
  file.sections.emplace_back();
  file.sections.back().name = ".text";
  file.sections.back().virtualAddress = 0x0100;
  file.sections.back().words = {1, 2, 3};
  ASSERT_TRUE(coffwriter::WriteFile(request.userFilePath, file));
  request.mode = GetParam();
  request.dryRun = true;
  ASSERT_EQ(group.Start(request, loop.NewsHandler()), 1);
  ASSERT_TRUE(StepToTheEnd(group, loop));

  EXPECT_EQ(m_frontEnd.planned.size(), 2u);
  for (std::size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(group.Outcome(n)->result, RunResult::Planned);
    ASSERT_TRUE(m_boards[n]->WaitIdle(5000));
    EXPECT_FALSE(m_boards[n]->LastRun().sectorCommand.has_value());
    ExpectFlashHolds(*m_boards[n], kProgram);
  }
  ASSERT_TRUE(group.Records()[0].plan.has_value());
  EXPECT_EQ(group.Records()[0].plan->words, 3u);
}

// The file is read once: what is programmed and what the record names are the same bytes, even
// when the file on disk is replaced after it was loaded.
TEST_P(RunGroupTest, TheRecordNamesTheBytesThatWereLoadedNotTheFileAsItIsNow) {
  ASSERT_NO_FATAL_FAILURE(StartBoards({{}, {}}));
  const std::string program = m_dir.Path() + "app.out";
  std::filesystem::copy_file(kProgram, program);
  RecordingPrompts prompts;
  RunRequest request;
  request.userFilePath = program;
  request.userImage = CRunGroup::LoadImage(program, prompts);
  ASSERT_NE(request.userImage, nullptr);
  coffwriter::File other;
  other.sections.emplace_back();
  other.sections.back().name = ".text";
  other.sections.back().words = {7, 8, 9};
  ASSERT_TRUE(coffwriter::WriteFile(program, other));

  CStepLoop loop(GetParam());
  CRunGroup group(m_settings, m_frontEnd);
  for (const auto& board : m_boards) {
    const std::string device = board->DevicePath();
    group.Add({device, device, 1, std::nullopt},
              DeviceLineOpener([device](int) { return device; }));
  }
  request.mode = GetParam();
  ASSERT_EQ(group.Start(request, loop.NewsHandler()), 1);
  ASSERT_TRUE(StepToTheEnd(group, loop));
  for (std::size_t n = 0; n < 2; ++n) {
    ExpectFlashHolds(*m_boards[n], kProgram);
    const RunRecord record = group.Records()[n];
    EXPECT_EQ(record.image.sha256, CSha256::OfFile(kProgram));
    EXPECT_EQ(record.image.size, std::filesystem::file_size(kProgram));
  }
}

// A stop asked for while the file is read (Ctrl+C on a large file) ends the start there: no
// board is knocked, none is told it could not start, and each is recorded as interrupted.
TEST_P(RunGroupTest, AStopWhileTheFileIsReadEndsEveryBoardAsInterrupted) {
  for (const std::size_t boards : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(std::to_string(boards) + " boards");
    m_boards.clear();
    m_frontEnd.told.clear();
    ASSERT_NO_FATAL_FAILURE(StartBoards(std::vector<sim::BoardConfig>(boards)));
    CStepLoop loop(GetParam());
    CRunGroup group(m_settings, m_frontEnd);
    for (const auto& board : m_boards) {
      const std::string device = board->DevicePath();
      group.Add({device, device, 1, std::nullopt},
                DeviceLineOpener([device](int) { return device; }));
    }
    RunRequest request;
    request.userFilePath = kProgram;
    request.mode = GetParam();
    request.stopped = [] { return true; };
    EXPECT_EQ(group.Start(request, loop.NewsHandler()), 0);
    EXPECT_EQ(m_frontEnd.told, std::vector<std::string>{});
    ASSERT_EQ(group.Records().size(), boards);
    for (std::size_t n = 0; n < boards; ++n) {
      EXPECT_EQ(group.Records()[n].result, RunResult::Interrupted);
      EXPECT_EQ(group.Records()[n].image.sha256, "");
      EXPECT_EQ(m_boards[n]->Runs(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, RunGroupTest,
                         ::testing::Values(StepMode::Event, StepMode::FixedTick), ModeName);

}  // namespace
