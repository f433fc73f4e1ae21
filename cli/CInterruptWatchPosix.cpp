#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

#include "cli/CInterruptWatch.h"

namespace {

// Sent by the destructor to end the watcher; never meant for anybody else.
constexpr int kQuitSignal = SIGUSR2;

bool StartedIgnoring(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// Whoever asks the process to end: the user (Ctrl+C), the system or a supervisor (SIGTERM), a
// terminal that went away (SIGHUP), or a process that says our reader has gone (SIGPIPE). A
// signal the process was started ignoring stays ignored (nohup's SIGHUP, the SIGINT of a job
// a script put in the background); SIGPIPE is ignored by the program itself, so that writes
// fail instead of ending it, and is taken all the same.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (!StartedIgnoring(signal)) {
      sigaddset(&set, signal);
    }
  }
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, kQuitSignal);
  return set;
}

// The SIGPIPE of a write to a pipe whose reader has gone is sent to the thread that wrote, not
// to the process, so no other thread can take it: the watcher looks at standard output and
// error themselves. Such a pipe (or socket, or terminal that hung up) reports an error or a
// hang-up whatever is asked, and so before anything is written to it too. Each stream is
// reported once and then left out, since it stays so; one that is not open is no reason.
bool ReaderGone(pollfd& stream) {
  const bool gone = stream.revents != 0 && (stream.revents & POLLNVAL) == 0;
  if (stream.revents != 0) {
    stream.fd = -1;
  }
  return gone;
}

}  // namespace

struct CInterruptWatch::State {
  sigset_t previous{};
  int signals = -1;  // signalfd of the watched signals
  std::atomic<bool> quitting{false};
  std::thread watcher;

  // true when a watched signal asks to end the run.
  bool TakeSignal() const {
    signalfd_siginfo info{};
    return ::read(signals, &info, sizeof info) == sizeof info &&
           static_cast<int>(info.ssi_signo) != kQuitSignal;
  }

  void Watch(const std::function<void()>& onInterrupt) {
    pollfd waitSet[3] = {{signals, POLLIN, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    while (!quitting.load()) {
      if (::poll(waitSet, 3, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      const bool signalled = (waitSet[0].revents & POLLIN) != 0 && TakeSignal();
      const bool outputGone = ReaderGone(waitSet[1]);
      const bool errorGone = ReaderGone(waitSet[2]);
      if ((signalled || outputGone || errorGone) && !quitting.load()) {
        onInterrupt();
      }
    }
  }
};

CInterruptWatch::CInterruptWatch(std::function<void()> onInterrupt)
    : m_state(std::make_unique<State>()) {
  const sigset_t set = WatchedSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &m_state->previous);
  m_state->signals = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (m_state->signals < 0) {
    // Without a way to take them, the signals keep their usual effect.
    ::pthread_sigmask(SIG_SETMASK, &m_state->previous, nullptr);
    return;
  }
  State* state = m_state.get();
  state->watcher =
      std::thread([state, onInterrupt = std::move(onInterrupt)] { state->Watch(onInterrupt); });
}

CInterruptWatch::~CInterruptWatch() {
  if (m_state->watcher.joinable()) {
    m_state->quitting = true;
    ::pthread_kill(m_state->watcher.native_handle(), kQuitSignal);
    m_state->watcher.join();
    ::close(m_state->signals);
  }
  ::pthread_sigmask(SIG_SETMASK, &m_state->previous, nullptr);
}
