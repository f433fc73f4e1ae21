#pragma once

#include <atomic>
#include <chrono>

#include "programmer/CRunGroup.h"
#include "programmer/CStepWaiter.h"
#include "programmer/RunRequest.h"
#include "serial/CSerialCommPort.h"

// The command line's clock over a run group (the window has its tick source): it steps the
// group from one thread until no board is running. In event mode the group is stepped when a
// port has news or its next step is due, and the thread sleeps in between; in fixed-tick mode
// it is stepped every 10 ms, and a late tick is rescheduled from the moment it ran (as a window
// timer is), never made up for with a burst that would spend budgets in no time.
//
// Every port of the group must tell its news to NewsHandler(). The group must outlive the
// loop's use of it.
class CStepLoop {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CStepLoop(StepMode mode);

  CSerialCommPort::NewsHandler NewsHandler();

  // Steps the group once. false once no board is running.
  bool Step(CRunGroup& group);

  // Sleeps until the group's next step is due, or until Interrupt().
  void Wait(const CRunGroup& group);

  // From any thread (a signal watcher): wakes Wait and keeps it from sleeping again.
  void Interrupt();
  bool Interrupted() const { return m_bInterrupted.load(); }

 private:
  Clock::time_point NextStep(const CRunGroup& group) const;

  StepMode m_mode;
  CStepWaiter m_waiter;
  Clock::time_point m_tickStarted;
  std::atomic<bool> m_bInterrupted{false};
};
