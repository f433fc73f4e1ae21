#include "sim/CBurstClock.h"

namespace sim {

CBurstClock::CBurstClock(int latencyMs) : m_period(std::chrono::milliseconds(latencyMs)) {}

void CBurstClock::Hold(const std::vector<uint8_t>& bytes, Clock::time_point now) {
  if (bytes.empty()) {
    return;
  }
  if (!m_running) {
    m_running = true;
    m_next = now + m_period;
  } else if (m_held.empty() && m_next < now) {
    // The timer kept running through a pause of the board: the next of its bursts after now.
    m_next += ((now - m_next + m_period - Clock::duration(1)) / m_period) * m_period;
  }
  m_held.insert(m_held.end(), bytes.begin(), bytes.end());
}

void CBurstClock::Delivered(size_t count, bool pending) {
  m_held.erase(m_held.begin(), m_held.begin() + static_cast<long>(count));
  if (!m_held.empty()) {
    return;
  }
  if (pending) {
    m_next += m_period;
  } else {
    m_running = false;
  }
}

void CBurstClock::Clear() {
  m_held.clear();
  m_running = false;
}

}  // namespace sim
