#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// The programmer's clock: calls the handler every period while running. Ticks keep arriving
// while a handler is still inside a nested event loop (a message box, a modal dialog): the
// timer is re-armed as each tick begins, because Qt never fires a timer again while its own
// timeout is still being handled. The programmer relies on those nested ticks.
//
// Lives on the window thread; the handler runs there.
class CTickSource : public QObject {
 public:
  static constexpr int kPeriodMs = 10;

  explicit CTickSource(std::function<void()> handler, int periodMs = kPeriodMs);

  bool Start();  // false when the platform gave no timer
  void Stop();   // no tick starts after this returns, nested or not
  bool IsRunning() const { return m_bRunning; }

 private:
  void OnTimeout();

  std::function<void()> m_handler;
  QTimer m_timer;
  bool m_bRunning = false;
};
