#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "ProgrammerFixture.h"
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
  ASSERT_EQ(StartRun(), 1);
  CStepLoop loop(StepMode::FixedTick);
  loop.Add(*m_programmer);
  ASSERT_TRUE(loop.Step());
  std::this_thread::sleep_for(100ms);  // held up
  loop.Wait();
  const Clock::time_point lateTick = Clock::now();
  ASSERT_TRUE(loop.Step());
  loop.Wait();

  EXPECT_GE(Clock::now() - lateTick, CFlashProgrammer::kTick);
  EXPECT_EQ(m_target->Receive(2), (std::vector<uint8_t>{0x0D, 0x0D})) << "one sync byte a tick";
}

// An interrupt (Ctrl+C) wakes a loop that has nothing due and would sleep until news.
TEST(StepLoopInterrupt, WakesALoopThatWouldSleepUntilNews) {
  CStepLoop loop(StepMode::Event);
  auto waiting = std::async(std::launch::async, [&] { loop.Wait(); });
  loop.Interrupt();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready) << "liveness bound";
  EXPECT_TRUE(loop.Interrupted());
}

}  // namespace
