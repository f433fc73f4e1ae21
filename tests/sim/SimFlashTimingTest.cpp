#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "SimHarness.h"
#include "sim/CSimFlash.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct SectorCase {
  const char* name;
  uint16_t din;
  uint16_t mask;
  int sectors;  // worked on, and timed
};

class SimSectorCountTest : public ::testing::TestWithParam<SectorCase> {};

// Bits for sectors a row does not have take no time, as they do no work.
TEST_P(SimSectorCountTest, CountsTheSectorsItWorksOn) {
  sim::CSimFlash flash(sim::RowOf(GetParam().din));
  EXPECT_EQ(flash.Fill(GetParam().mask, 0x0000), GetParam().sectors);
}

INSTANTIATE_TEST_SUITE_P(Masks, SimSectorCountTest,
                         ::testing::Values(SectorCase{"all", 0x0510, 0x000F, 4},
                                           SectorCase{"two", 0x0510, 0x0005, 2},
                                           SectorCase{"none", 0x0510, 0x0000, 0},
                                           SectorCase{"highBits", 0x0510, 0xFFF0, 0},
                                           SectorCase{"beyondVX7E", 0x0810, 0x000F, 2}),
                         CaseName<SectorCase>);

enum class Timed { Clear, Erase, Block };

struct TimingCase {
  const char* name;
  uint16_t sectors;
  Timed step;
  int delayMs;  // a status-delay fault at that step, 0 for none
  milliseconds least;
};

class SimFlashTimingTest : public SimTest, public ::testing::WithParamInterface<TimingCase> {
 protected:
  // From the moment the whole download is in the line to its status byte.
  milliseconds TimeToStatus(const std::vector<uint8_t>& download, uint8_t& status) {
    EXPECT_TRUE(m_host.Write(download)) << m_host.Error();
    auto sent = Clock::now();
    EXPECT_EQ(m_host.Read(download.size(), kAnswerMs), download);
    EXPECT_TRUE(m_host.ReadStatus(status)) << m_host.Error();
    return std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
  }
};

// The status comes no sooner than the flash could have done the work; how much later is the
// machine's business, so there is no upper bound here.
TEST_P(SimFlashTimingTest, TheStatusWaitsForTheFlash) {
  const TimingCase c = GetParam();
  sim::BoardConfig config = Config(0x0510);
  config.flashTiming = sim::FlashTiming::Real;
  if (c.delayMs > 0) {
    sim::StatusOf of = c.step == Timed::Clear   ? sim::StatusOf::Clear
                       : c.step == Timed::Erase ? sim::StatusOf::Erase
                                                : sim::StatusOf::Block;
    config.faults.statusDelay = sim::StatusDelayFault{{of, 0}, c.delayMs};
  }
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(ToSecurity(0x0510));
  ASSERT_TRUE(m_host.SendEchoed(Security(0x0510, c.sectors, {}))) << m_host.Error();
  uint8_t status = 0xEE;
  milliseconds took{0};
  if (c.step == Timed::Clear) {
    took = TimeToStatus(Algorithm(0x0510, "Clear"), status);
  } else {
    ASSERT_EQ(RunAlgorithm(0x0510, "Clear"), 0);
    if (c.step == Timed::Erase) {
      took = TimeToStatus(Algorithm(0x0510, "Erase"), status);
    } else {
      ASSERT_EQ(RunAlgorithm(0x0510, "Erase"), 0);
      ASSERT_TRUE(m_host.SendEchoed(Algorithm(0x0510, "Program"))) << m_host.Error();
      took =
          TimeToStatus(sim::CScriptHost::Block(0x0000, std::vector<uint16_t>(200, 0x1234)), status);
    }
  }
  EXPECT_EQ(status, 0);
  EXPECT_GE(took, c.least);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SimFlashTimingTest,
    ::testing::Values(TimingCase{"clearOfFourSectors", 0x000F, Timed::Clear, 0, milliseconds(1000)},
                      TimingCase{"eraseOfOneSector", 0x0002, Timed::Erase, 0, milliseconds(400)},
                      TimingCase{"blockOf200Words", 0x0001, Timed::Block, 0, milliseconds(8)},
                      // a status-delay fault comes on top of the flash's time
                      TimingCase{"clearWithADelayFault", 0x0001, Timed::Clear, 300,
                                 milliseconds(550)}),
    CaseName<TimingCase>);

}  // namespace
}  // namespace simtest
