#include <chrono>
#include <string>
#include <vector>

#include "ProgrammerFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = CFlashProgrammer::Clock;

const char* const kKernelEchoTimeout =
    "Timed out waiting for echo of kernel from target.\nTerminating\n\t\t\t\t                     ";

// Event mode on a clock the test moves: a step comes when the port has news or a deadline
// passes, so any number of steps may fall inside one budget.
class EventMode : public ProgrammerFixture {
 protected:
  int StartEventRun() {
    RunRequest request = Request();
    request.mode = StepMode::Event;
    request.clock = [this] { return m_now; };
    return StartRun(request);
  }

  // Sync answered and the kernel sent: the run waits for the kernel's echo from m_now on.
  void ReachKernelEcho() {
    ASSERT_EQ(StartEventRun(), 1);
    Tick();
    ASSERT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
    ASSERT_NO_FATAL_FAILURE(m_target->Send({0xAA}));
    Tick(2);
    ASSERT_EQ(State(), PS_WAIT_KERNEL_ECHO);
  }

  Clock::time_point m_now = Clock::time_point(1000s);
};

TEST_F(EventMode, AThousandStepsInOneBudgetDoNotSpendIt) {
  ASSERT_NO_FATAL_FAILURE(ReachKernelEcho());
  const Clock::time_point entered = m_now;
  EXPECT_EQ(m_programmer->NextStepAt(), Clock::time_point::min()) << "it has not looked yet";
  Tick();
  EXPECT_EQ(m_programmer->NextStepAt(), entered + 200ms) << "it has asked the port for news";

  Tick(999);
  m_now += 199ms;
  Tick();
  EXPECT_EQ(State(), PS_WAIT_KERNEL_ECHO);
  EXPECT_TRUE(Texts().empty());

  m_now += 1ms;
  Tick();
  EXPECT_EQ(Texts(), std::vector<std::string>{kKernelEchoTimeout});
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
}

// However late the step comes, bytes that reached the line within the budget count: a worker
// that the system had not run yet is made to take them in first.
TEST_F(EventMode, AStepDelayedPastTheDeadlineCountsWhatArrivedInTime) {
  ASSERT_NO_FATAL_FAILURE(ReachKernelEcho());
  m_line->IgnoreArrivals(true);
  const std::vector<uint8_t> burst =
      m_target->Receive(CFlashProgrammerTestPeer::EchoCount(*m_programmer));
  m_target->SendWithoutWaiting(burst);

  m_now += 5s;
  Tick();

  EXPECT_TRUE(Texts().empty()) << Texts().front();
  EXPECT_EQ(State(), PS_CHECK_KERNEL_ECHO);
  EXPECT_EQ(m_programmer->NextStepAt(), Clock::time_point::min()) << "a state that acts";
}

// Some devices tell that they are gone only when read. Bytes that never came because the line
// died are a lost connection, not a slow board.
TEST_F(EventMode, ALineThatDiedUnseenEndsTheRunAsLostNotAsATimeout) {
  ASSERT_NO_FATAL_FAILURE(ReachKernelEcho());
  m_target->Receive(CFlashProgrammerTestPeer::EchoCount(*m_programmer));  // all written
  m_line->IgnoreArrivals(true);
  m_target->HangUp();
  Tick();
  ASSERT_EQ(State(), PS_WAIT_KERNEL_ECHO);

  m_now += 200ms;
  Tick();
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "Lost the connection to the target on COM1.\nThe serial device failed or "
                         "was disconnected.\nTerminating Programmer"});
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
}

TEST_F(EventMode, SyncBytesGoOutOneTickApartHoweverOftenTheRunIsStepped) {
  ASSERT_EQ(StartEventRun(), 1);
  Tick(50);
  EXPECT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
  EXPECT_EQ(m_programmer->Progress().percent, 1);
  EXPECT_EQ(m_programmer->NextStepAt(), m_now + 10ms);

  m_now += 9ms;
  Tick(50);
  EXPECT_EQ(m_programmer->Progress().percent, 1);
  m_now += 1ms;
  Tick(50);
  EXPECT_EQ(m_programmer->Progress().percent, 2);
  EXPECT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
}

// Behind a USB adapter (16 ms latency timer and a frame) the boot loader is given its tick and
// the adapter's 17 ms: the next knock is due three ticks on, and the loop is told so, so that it
// sleeps until then.
TEST_F(EventMode, BehindAnAdapterTheNextSyncByteWaitsForTheAnswersTime) {
  m_lines.front()->DeclareDeliveryLatency(17ms);
  ASSERT_EQ(StartEventRun(), 1);
  Tick(50);
  EXPECT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
  EXPECT_EQ(m_programmer->NextStepAt(), m_now + 30ms);

  m_now += 29ms;
  Tick(50);
  EXPECT_EQ(m_programmer->Progress().percent, 1);
  m_now += 1ms;
  Tick();
  EXPECT_EQ(m_programmer->Progress().percent, 2);
  EXPECT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
  EXPECT_EQ(m_programmer->NextStepAt(), m_now + 30ms);
}

TEST_F(EventMode, NoStepIsNeededWhileTheUserAnswersOrOnceTheRunIsOver) {
  ASSERT_NO_FATAL_FAILURE(ReachKernelEcho());
  ASSERT_NO_FATAL_FAILURE(EchoBurst());
  Tick(2);
  ASSERT_EQ(State(), PS_IDENTIFY);
  Clock::time_point duringQuestion = Clock::time_point::min();
  m_prompts.OnAsk([&] { duringQuestion = m_programmer->NextStepAt(); });
  m_prompts.Answer(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(m_target->Send(DinPacket(0x0510)));
  Tick();
  EXPECT_EQ(duringQuestion, Clock::time_point::max());
  Tick();
  EXPECT_EQ(CFlashProgrammerTestPeer::Finished(*m_programmer), 1);
  EXPECT_EQ(m_programmer->NextStepAt(), Clock::time_point::max());
}

}  // namespace
