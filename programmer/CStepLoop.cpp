#include "programmer/CStepLoop.h"

#include <algorithm>

CStepLoop::CStepLoop(StepMode mode) : m_mode(mode) {}

CSerialCommPort::NewsHandler CStepLoop::NewsHandler() {
  if (m_mode == StepMode::FixedTick) {
    return {};  // the tick alone decides
  }
  return [this] { m_waiter.Notify(); };
}

void CStepLoop::Add(CFlashProgrammer& programmer) {
  m_programmers.push_back(&programmer);
}

bool CStepLoop::Step() {
  m_tickStarted = Clock::now();
  bool running = false;
  for (CFlashProgrammer* programmer : m_programmers) {
    if (programmer->m_nFinished == 0 && programmer->m_nState != PS_IDLE) {
      programmer->Step();
      running = running || programmer->m_nFinished == 0;
    }
  }
  return running;
}

void CStepLoop::Wait() {
  const Clock::time_point next = NextStep();
  // In fixed-tick mode nothing but an interrupt may cut a tick short.
  while (!Interrupted() && Clock::now() < next) {
    if (m_waiter.WaitUntil(next) && m_mode == StepMode::Event) {
      return;
    }
  }
}

void CStepLoop::Interrupt() {
  m_bInterrupted = true;
  m_waiter.Notify();
}

CStepLoop::Clock::time_point CStepLoop::NextStep() const {
  if (m_mode == StepMode::FixedTick) {
    return m_tickStarted + CFlashProgrammer::kTick;
  }
  Clock::time_point next = Clock::time_point::max();
  for (const CFlashProgrammer* programmer : m_programmers) {
    if (programmer->m_nFinished == 0) {
      next = std::min(next, programmer->NextStepAt());
    }
  }
  return next;
}
