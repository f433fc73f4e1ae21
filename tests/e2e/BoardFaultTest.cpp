#include <functional>
#include <string>
#include <vector>

#include "BoardRunFixture.h"
#include "FaultCatalog.h"

namespace {

using fault_catalog::Cases;
using fault_catalog::FaultCase;
using fault_catalog::kDone;
using BoardFaults = BoardRunInBothModes;

TEST_P(BoardFaults, EveryFailureStopsTheRunAndTheNextRunSucceeds) {
  // Sector 0 and sector 1, so that one sector alone leaves part of the image out.
  ASSERT_NO_FATAL_FAILURE(
      WriteUserFile({Code(0x0100, Ramp(300, 0x1000)), Code(0x2000, Ramp(20, 0x2000))}));
  for (const FaultCase& c : Cases(m_home)) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(RunFaultCase(c));

    // The same programmer and port, a sound board and a complete Algos tree.
    m_prompts.Clear();
    sim::BoardConfig sound;
    sound.din = c.din == 0x0530 ? 0x0510 : c.din;
    sound.baud = 0;
    ASSERT_NO_FATAL_FAILURE(StartBoard(sound));
    m_prompts.AnswerEvery(Passwords());
    ASSERT_TRUE(Run());
    EXPECT_EQ(m_prompts.Texts(), std::vector<std::string>{kDone});
    EXPECT_EQ(m_port.IsOpen(), 0);
  }
}

TEST_P(BoardFaults, CancelInTheDialogStopsTheRunSilentlyAndSendsNothingMore) {
  ASSERT_NO_FATAL_FAILURE(WriteUserFile({Code(0x0100, Ramp(10, 0x1000))}));
  sim::BoardConfig config;
  config.din = 0x0520;
  config.baud = 0;
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  m_prompts.AnswerEvery(std::nullopt);

  ASSERT_TRUE(Run());

  EXPECT_TRUE(m_prompts.Texts().empty());
  EXPECT_EQ(m_prompts.Requests().size(), 1u);
  EXPECT_EQ(m_port.IsOpen(), 0);
  ASSERT_TRUE(m_board->WaitIdle(10000));
  const sim::Report report = m_board->LastRun();
  EXPECT_EQ(report.reached, sim::Phase::Identified) << m_board->Summary();
  EXPECT_FALSE(report.sectorCommand.has_value());
  EXPECT_TRUE(report.streamMismatch.empty()) << report.streamMismatch;
}

TEST_P(BoardFaults, DeviceUnpluggedMidRunEndsTheRunWithAClosedPort) {
  ASSERT_NO_FATAL_FAILURE(WriteUserFile({Code(0x0100, Ramp(450, 0x1000))}));
  sim::BoardConfig config;
  config.baud = 0;
  config.faults.hangUpAt = sim::ByteSite{sim::Stream::Block, 300};
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  m_prompts.AnswerEvery(Passwords());

  // The board lets the bytes already on the wire arrive before it hangs up (a quarter of a
  // second); the block's echo wait is longer than that.
  ASSERT_TRUE(Run());

  const std::vector<RecordingPrompts::Shown> shown = m_prompts.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Lost the connection to the target on COM1.\nThe serial device failed or was "
            "disconnected.\nTerminating Programmer");
  EXPECT_FALSE(shown[0].detail.empty());
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
  EXPECT_EQ(m_port.IsOpen(), 0);
  EXPECT_TRUE(m_board->HungUp());
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardFaults,
                         ::testing::Values(StepMode::Event, StepMode::FixedTick), ModeName);

}  // namespace
