#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Where the thread that steps programmers sleeps between two steps: until something tells it
// news (a port's worker, an interrupt) or a given time comes. News that comes while the thread
// is busy is kept, so the next wait returns at once; several pieces of news make one wake-up.
//
// Notify may be called from any thread; WaitUntil from the stepping thread only.
class CStepWaiter {
 public:
  using Clock = std::chrono::steady_clock;

  void Notify();

  // true when woken by news (which is then taken), false when the time came first.
  bool WaitUntil(Clock::time_point when);

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_bNews = false;
};
