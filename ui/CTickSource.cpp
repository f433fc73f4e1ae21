#include "ui/CTickSource.h"

CTickSource::CTickSource(std::function<void()> handler, int periodMs)
    : m_handler(std::move(handler)) {
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setInterval(periodMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimeout(); });
}

bool CTickSource::Start() {
  m_timer.start();
  m_bRunning = m_timer.isActive();
  return m_bRunning;
}

void CTickSource::Stop() {
  m_bRunning = false;
  m_timer.stop();
}

void CTickSource::OnTimeout() {
  if (!m_bRunning) {
    return;
  }
  m_timer.start();
  m_handler();
}
