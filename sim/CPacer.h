#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/CTargetEngine.h"

namespace sim {

// Gives every byte the board sends its time on the line: at a given baud rate a byte of 8N1
// takes 10 bit times, and byte n+1 is due one byte time after byte n, or one byte time after
// it was queued when the line had fallen idle. Due times are absolute steady-clock deadlines,
// so a late wake-up never stretches the stream. A rate of 0 makes every byte due at once.
// Back-to-back bytes are released in batches of up to eight (about 2 ms at 38400),
// each batch when its last byte is due, so no byte is ever early: a wake-up per byte would
// cost the board several times the CPU for no difference a host could see, as hosts read
// the line in ticks. A byte that ends a burst goes out on its own time.
class CPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // latencyMs: how long an adapter may hold bytes after their time on the line; a hang-up
  // leaves them that much longer to reach the host.
  CPacer(int baud, int latencyMs);

  void Queue(const Outbox& out, Clock::time_point now);
  bool Empty() const { return m_items.empty(); }
  // When the next batch may go out: the due time of its last byte.
  Clock::time_point NextDue() const;
  // The bytes due at now, up to the next hang-up; true in hangUp when that hang-up is due
  // and no byte is before it.
  std::vector<uint8_t> Due(Clock::time_point now, bool& hangUp) const;
  void Sent(size_t count);  // the first count bytes went out
  void Clear();             // the host left: nothing more goes to it

 private:
  struct Item {
    Clock::time_point due;
    bool hangUp;
    uint8_t byte;
  };

  Clock::duration m_byteTime;
  Clock::duration m_hangUpGrace;
  Clock::time_point m_lineFree;  // when the last queued byte has gone out
  std::deque<Item> m_items;
};

}  // namespace sim
