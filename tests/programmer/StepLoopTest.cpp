#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "ProgrammerFixture.h"
#include "programmer/CRunGroup.h"
#include "programmer/CSingleBoardMessages.h"
#include "programmer/CStepLoop.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using StepLoopTest = ProgrammerFixture;

// A process held up for ten ticks (load, a debugger, strace) must not then run the ten ticks
// back to back: in fixed-tick mode each tick spends one tick of a budget, so a burst would end
// a wait whose bytes the port's worker has not even taken in yet. The late tick runs once, and
// the next one comes a whole tick after it, as a window timer's would.
TEST_F(StepLoopTest, AFixedTickThatRanLateIsNotMadeUpForWithABurst) {
  CStepLoop loop(StepMode::FixedTick);
  CSingleBoardMessages messages(m_prompts);
  CRunGroup group(m_settings, messages);
  group.Add(BoardLine{}, {}, m_port.get());
  ASSERT_EQ(group.Start(Request(), loop.NewsHandler()), 1);
  PlayTheTarget();
  ASSERT_TRUE(loop.Step(group));
  std::this_thread::sleep_for(100ms);  // held up
  loop.Wait(group);
  const Clock::time_point lateTick = Clock::now();
  ASSERT_TRUE(loop.Step(group));
  loop.Wait(group);

  EXPECT_GE(Clock::now() - lateTick, CFlashProgrammer::kTick);
  EXPECT_EQ(m_target->Receive(2), (std::vector<uint8_t>{0x0D, 0x0D})) << "one sync byte a tick";
}

// An interrupt (Ctrl+C) wakes a loop that has nothing due and would sleep until news.
TEST(StepLoopInterrupt, WakesALoopThatWouldSleepUntilNews) {
  CMemorySettingsStore settings;
  RecordingPrompts prompts;
  CSingleBoardMessages messages(prompts);
  const CRunGroup nothingDue(settings, messages);
  CStepLoop loop(StepMode::Event);
  auto waiting = std::async(std::launch::async, [&] { loop.Wait(nothingDue); });
  loop.Interrupt();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready) << "liveness bound";
  EXPECT_TRUE(loop.Interrupted());
}

}  // namespace
