#include "ui/CTickSource.h"

#include <algorithm>

CTickSource::CTickSource(std::function<void()> handler,
                         std::function<Clock::time_point()> nextTickAt)
    : m_handler(std::move(handler)), m_nextTickAt(std::move(nextTickAt)) {
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setInterval(kPeriodMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimeout(); });
}

bool CTickSource::Start(StepMode mode) {
  ++m_nRun;
  m_mode = mode;
  m_timer.start(kPeriodMs);
  m_bRunning = m_timer.isActive();
  return m_bRunning;
}

void CTickSource::Stop() {
  ++m_nRun;
  m_bRunning = false;
  m_timer.stop();
}

CSerialCommPort::NewsHandler CTickSource::NewsHandler() {
  return [this] {
    if (m_bNewsPosted.exchange(true)) {
      return;
    }
    // News of a run that has ended since must not tick the next one.
    const uint64_t run = m_nRun.load();
    QMetaObject::invokeMethod(
        this,
        [this, run] {
          m_bNewsPosted = false;
          if (m_mode == StepMode::Event && run == m_nRun.load()) {
            OnTimeout();
          }
        },
        Qt::QueuedConnection);
  };
}

void CTickSource::OnTimeout() {
  if (!m_bRunning) {
    return;
  }
  m_timer.start(kPeriodMs);
  m_handler();
  if (m_bRunning && m_mode == StepMode::Event) {
    ArmForNextTick();
  }
}

// Between ticks the window thread sleeps: the timer is set to the run's next deadline, or left
// off when only news can move the run on.
void CTickSource::ArmForNextTick() {
  const Clock::time_point next = m_nextTickAt ? m_nextTickAt() : Clock::time_point::max();
  if (next == Clock::time_point::max()) {
    m_timer.stop();
    return;
  }
  const Clock::time_point now = Clock::now();
  if (next <= now) {
    m_timer.start(0);
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
  m_timer.start(static_cast<int>(std::min<long long>(wait.count(), 60000)));
}
