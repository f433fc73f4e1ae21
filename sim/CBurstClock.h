#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace sim {

// The latency timer of a USB serial adapter between the board and the host: what the line has
// carried waits in the adapter and reaches the host in one burst when the timer runs out. The
// timer starts when a byte reaches an idle adapter (so a lone byte waits a whole period) and
// gives a burst every period while the board has more to send; once nothing is pending it
// stops. A period without bytes is no burst. Times come from the caller: the clock never
// waits, so it can be driven by hand. Used by the board thread only.
class CBurstClock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CBurstClock(int latencyMs);  // 0: no adapter; On() is false and nothing is held

  bool On() const { return m_period > Clock::duration::zero(); }
  bool Holding() const { return !m_held.empty(); }
  // When the held bytes go to the host; only while Holding.
  Clock::time_point NextBurst() const { return m_next; }
  const std::vector<uint8_t>& Held() const { return m_held; }

  // Bytes the line has carried by now join the next burst.
  void Hold(const std::vector<uint8_t>& bytes, Clock::time_point now);
  // The first count held bytes reached the host. pending: the board has more on its way, so
  // the timer keeps running.
  void Delivered(size_t count, bool pending);
  void Clear();  // the host left: nothing held, the timer stopped

 private:
  Clock::duration m_period;
  bool m_running = false;
  Clock::time_point m_next;
  std::vector<uint8_t> m_held;
};

}  // namespace sim
