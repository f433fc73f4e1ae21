#pragma once

#include <functional>
#include <memory>

// Calls onInterrupt, on a thread of its own, when the user presses Ctrl+C or the process is
// asked to end, so that a run sleeping until its next deadline wakes at once. Construct it
// before any other thread starts and keep it until they have ended: on POSIX the signals are
// blocked in the constructing thread, and so in every thread started after it, and only the
// watcher takes them. One implementation per platform, chosen by the build.
class CInterruptWatch {
 public:
  explicit CInterruptWatch(std::function<void()> onInterrupt);
  ~CInterruptWatch();

  CInterruptWatch(const CInterruptWatch&) = delete;
  CInterruptWatch& operator=(const CInterruptWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
