#include "programmer/CStepWaiter.h"

void CStepWaiter::Notify() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bNews = true;
  }
  m_changed.notify_one();
}

bool CStepWaiter::WaitUntil(Clock::time_point when) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (when == Clock::time_point::max()) {
    m_changed.wait(lock, [this] { return m_bNews; });
  } else if (when > Clock::now()) {
    // A time already past never reaches the library: where it turns a steady time into a
    // system one (mingw-w64's), time_point::min(), "step now", overflows into a wait for ever.
    m_changed.wait_until(lock, when, [this] { return m_bNews; });
  }
  const bool news = m_bNews;
  m_bNews = false;
  return news;
}
