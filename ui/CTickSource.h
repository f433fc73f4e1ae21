#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "programmer/RunRequest.h"
#include "serial/CSerialCommPort.h"

// The programmer's clock in the window: calls the handler on the window thread for every tick.
// In fixed-tick mode a tick comes every 10 ms. In event mode a tick comes when a port tells news
// (through NewsHandler, from its worker thread) or when the time nextTickAt gives comes, and
// none in between.
//
// Ticks keep arriving while a handler is still inside a nested event loop (a message box, a
// modal dialog), in both modes: the timer is re-armed at 10 ms as each tick begins, because Qt
// never fires a timer again while its own timeout is still being handled, and the programmer
// relies on those nested ticks to end a run whose message is on screen.
//
// Lives on the window thread.
class CTickSource : public QObject {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kPeriodMs = 10;
  // What the user is told when Start fails.
  static constexpr const char* kStartFailed =
      "Failed to start a windows system timer ! \n System is probably low in resources";

  // nextTickAt is asked after each tick in event mode; Clock's maximum means "only on news".
  explicit CTickSource(std::function<void()> handler,
                       std::function<Clock::time_point()> nextTickAt = {});

  bool Start(StepMode mode = StepMode::FixedTick);  // false when the platform gave no timer
  void Stop();  // no tick starts after this returns, nested or not
  bool IsRunning() const { return m_bRunning; }

  // For the ports of a run; may be called from any thread. A burst of news makes one tick.
  CSerialCommPort::NewsHandler NewsHandler();

 private:
  void OnTimeout();
  void ArmForNextTick();

  std::function<void()> m_handler;
  std::function<Clock::time_point()> m_nextTickAt;
  QTimer m_timer;
  StepMode m_mode = StepMode::FixedTick;
  bool m_bRunning = false;
  std::atomic<bool> m_bNewsPosted{false};
  std::atomic<uint64_t> m_nRun{0};  // counts starts and stops
};
