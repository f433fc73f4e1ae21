#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "cli/CInterruptWatch.h"

struct CInterruptWatch::State {
  std::function<void()> onInterrupt;
};

namespace {

// The console calls its handlers on a thread of its own, at any time until the handler is
// removed; they reach the watch through these, under the mutex.
std::mutex g_mutex;
std::condition_variable g_changed;
const std::function<void()>* g_onInterrupt = nullptr;
int g_handling = 0;

// Closing the console window, logging off and shutting down end the process once the handler
// returns: it waits for the run to close its port first, within the time Windows allows.
constexpr std::chrono::seconds kEndingGrace{4};

bool EndsTheProcess(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (g_onInterrupt == nullptr) {
    return FALSE;
  }
  ++g_handling;
  const std::function<void()> onInterrupt = *g_onInterrupt;
  lock.unlock();
  onInterrupt();
  lock.lock();
  if (EndsTheProcess(event)) {
    g_changed.wait_for(lock, kEndingGrace, [] { return g_onInterrupt == nullptr; });
  }
  --g_handling;
  g_changed.notify_all();
  return TRUE;
}

}  // namespace

CInterruptWatch::CInterruptWatch(std::function<void()> onInterrupt)
    : m_state(std::make_unique<State>()) {
  m_state->onInterrupt = std::move(onInterrupt);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_onInterrupt = &m_state->onInterrupt;
  }
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

CInterruptWatch::~CInterruptWatch() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  std::unique_lock<std::mutex> lock(g_mutex);
  g_onInterrupt = nullptr;
  g_changed.notify_all();
  g_changed.wait(lock, [] { return g_handling == 0; });
}
