#include "sim/CPacer.h"

#include <algorithm>

namespace sim {
namespace {

constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
// Closing the board's end discards what the host has not read yet; bytes that were on the
// wire before a cable is pulled still arrive, so the close waits this long after them.
constexpr auto kHangUpGrace = std::chrono::milliseconds(250);
constexpr size_t kBatch = 8;

}  // namespace

CPacer::CPacer(int baud, int latencyMs)
    : m_byteTime(baud > 0 ? std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(double(kBitsPerByte) / baud))
                          : Clock::duration::zero()),
      m_hangUpGrace(kHangUpGrace + std::chrono::milliseconds(latencyMs)) {}

CPacer::Clock::time_point CPacer::NextDue() const {
  size_t last = 0;
  while (!m_items[last].hangUp && last + 1 < std::min(kBatch, m_items.size()) &&
         !m_items[last + 1].hangUp && m_items[last + 1].due - m_items[last].due <= m_byteTime) {
    ++last;
  }
  return m_items[last].due;
}

void CPacer::Queue(const Outbox& out, Clock::time_point now) {
  Clock::time_point start = std::max(m_lineFree, now);
  for (const Outgoing& item : out) {
    switch (item.kind) {
      case Outgoing::Kind::Pause:
        start += item.pause;
        break;
      case Outgoing::Kind::HangUp:
        m_items.push_back({start + m_hangUpGrace, true, 0});
        break;
      case Outgoing::Kind::Byte:
        start += m_byteTime;
        m_items.push_back({start, false, item.byte});
        break;
    }
  }
  m_lineFree = start;
}

std::vector<uint8_t> CPacer::Due(Clock::time_point now, bool& hangUp) const {
  std::vector<uint8_t> bytes;
  hangUp = false;
  for (const Item& item : m_items) {
    if (item.due > now) {
      break;
    }
    if (item.hangUp) {
      hangUp = bytes.empty();
      break;
    }
    bytes.push_back(item.byte);
  }
  return bytes;
}

void CPacer::Sent(size_t count) {
  m_items.erase(m_items.begin(), m_items.begin() + static_cast<long>(count));
}

void CPacer::Clear() {
  m_items.clear();
  m_lineFree = Clock::time_point{};
}

}  // namespace sim
