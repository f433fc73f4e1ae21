#pragma once

#include <atomic>
#include <chrono>
#include <vector>

#include "programmer/CFlashProgrammer.h"
#include "programmer/CStepWaiter.h"
#include "programmer/RunRequest.h"
#include "serial/CSerialCommPort.h"

// Steps one or several programmers from one thread until each has finished (the command line,
// several boards at once, the end-to-end tests; the window has its own event loop). In event
// mode a programmer is stepped when a port has news or its next deadline comes, and the thread
// sleeps in between; in fixed-tick mode every programmer is stepped every 10 ms, and a late
// tick is rescheduled from the moment it ran (as a window timer is), never made up for with a
// burst that would spend budgets in no time.
//
// Every port of the run must tell its news to NewsHandler(). The programmers must outlive the
// loop's use of them.
class CStepLoop {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CStepLoop(StepMode mode);

  CSerialCommPort::NewsHandler NewsHandler();
  void Add(CFlashProgrammer& programmer);

  // Steps every programmer that has not finished, once. false once all have finished.
  bool Step();

  // Sleeps until the next step is due, or until Interrupt().
  void Wait();

  // From any thread (a signal watcher): wakes Wait and keeps it from sleeping again.
  void Interrupt();
  bool Interrupted() const { return m_bInterrupted.load(); }

 private:
  Clock::time_point NextStep() const;

  StepMode m_mode;
  CStepWaiter m_waiter;
  std::vector<CFlashProgrammer*> m_programmers;
  Clock::time_point m_tickStarted;
  std::atomic<bool> m_bInterrupted{false};
};
