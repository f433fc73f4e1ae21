#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "ProgrammerFixture.h"
#include "programmer/CRunGroup.h"
#include "programmer/CSingleBoardMessages.h"
#include "programmer/CStepLoop.h"
#include "programmer/CStepWaiter.h"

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

// "Step now" (a programmer's time_point::min()) and any time already past return at once, with
// news kept for the next wait. Where the library turned a steady time into a system one, min()
// overflowed into a wait without end: a station under Wine knocked once and then never again.
TEST(StepWaiter, ATimeAlreadyPastReturnsAtOnce) {
  CStepWaiter waiter;
  for (const Clock::time_point when : {Clock::time_point::min(), Clock::now() - 1h}) {
    auto waited = std::async(std::launch::async, [&] { return waiter.WaitUntil(when); });
    ASSERT_EQ(waited.wait_for(10s), std::future_status::ready) << "liveness bound";
    EXPECT_FALSE(waited.get());
  }
  waiter.Notify();
  EXPECT_TRUE(waiter.WaitUntil(Clock::time_point::min())) << "news is not lost by a past time";
}

}  // namespace
