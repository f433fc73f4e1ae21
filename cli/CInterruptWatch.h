#pragma once

#include <functional>
#include <memory>

// Calls onInterrupt, on a thread of its own, when the user presses Ctrl+C or the process is
// asked to end, so that a run sleeping until its next deadline wakes at once and ends as
// interrupted, its ports closed. On POSIX that is SIGINT, SIGTERM and SIGHUP (unless the
// process was started ignoring them, as nohup does SIGHUP), SIGPIPE, and standard output or
// error found to be a pipe whose reader has gone; on Windows, every console event (Ctrl+C,
// Ctrl+Break, the console closed, logoff, shutdown). onInterrupt may be called more than once.
//
// Construct it before any other thread starts and keep it until they have ended: on POSIX the
// signals are blocked in the constructing thread, and so in every thread started after it, and
// only the watcher takes them. A write to a closed output meanwhile fails with EPIPE and leaves
// its SIGPIPE pending on the thread that wrote; the program must ignore SIGPIPE
// (terminal::IgnoreClosedOutput) so that it does nothing once the watch is gone. One
// implementation per platform, chosen by the build.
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
