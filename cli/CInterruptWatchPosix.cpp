#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>
#include <utility>

#include "cli/CInterruptWatch.h"

namespace {

// Sent by the destructor to end the watcher; never meant for anybody else.
constexpr int kQuitSignal = SIGUSR2;

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, kQuitSignal);
  return set;
}

}  // namespace

struct CInterruptWatch::State {
  sigset_t previous{};
  std::atomic<bool> quitting{false};
  std::thread watcher;
};

CInterruptWatch::CInterruptWatch(std::function<void()> onInterrupt)
    : m_state(std::make_unique<State>()) {
  const sigset_t set = WatchedSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &m_state->previous);
  State* state = m_state.get();
  state->watcher = std::thread([state, onInterrupt = std::move(onInterrupt)] {
    const sigset_t watched = WatchedSignals();
    for (;;) {
      int signal = 0;
      if (::sigwait(&watched, &signal) != 0 || state->quitting.load()) {
        return;
      }
      if (signal != kQuitSignal) {
        onInterrupt();
      }
    }
  });
}

CInterruptWatch::~CInterruptWatch() {
  m_state->quitting = true;
  ::pthread_kill(m_state->watcher.native_handle(), kQuitSignal);
  m_state->watcher.join();
  ::pthread_sigmask(SIG_SETMASK, &m_state->previous, nullptr);
}
