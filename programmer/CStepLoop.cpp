/*
 * Paces a run group on one thread: Step notes when the tick began before stepping the group, and
 * Wait sleeps until a time worked out from that moment or given by the group.
 */
#include "programmer/CStepLoop.h"

#include "programmer/CFlashProgrammer.h"

CStepLoop::CStepLoop(StepMode mode) : m_mode(mode) {}

CSerialCommPort::NewsHandler CStepLoop::NewsHandler() {
  if (m_mode == StepMode::FixedTick) {
    return {};  // the tick alone decides
  }
  return [this] { m_waiter.Notify(); };
}

bool CStepLoop::Step(CRunGroup& group) {
  m_tickStarted = Clock::now();
  group.Step();
  return group.Running();
}

void CStepLoop::Wait(const CRunGroup& group) {
  const Clock::time_point next = NextStep(group);
  // In fixed-tick mode nothing but an interrupt may cut a tick short.
  while (!Interrupted() && Clock::now() < next) {
    if (m_waiter.WaitUntil(next) && m_mode == StepMode::Event) {
      return;
    }
  }
}

void CStepLoop::Interrupt() {
  // Set before the notify, so that a Wait it wakes finds Interrupted() true and leaves its loop.
  m_bInterrupted = true;
  m_waiter.Notify();
}

CStepLoop::Clock::time_point CStepLoop::NextStep(const CRunGroup& group) const {
  return m_mode == StepMode::FixedTick ? m_tickStarted + CFlashProgrammer::kTick
                                       : group.NextStepAt();
}
