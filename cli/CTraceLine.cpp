#include "cli/CTraceLine.h"

#include <cstdio>

CTraceLine::CTraceLine(std::unique_ptr<ISerialLine> line, std::ostream& trace,
                       std::set<uint16_t> secretWords)
    : m_line(std::move(line)),
      m_trace(trace),
      m_secretWords(std::move(secretWords)),
      m_start(std::chrono::steady_clock::now()) {
  m_trace << "# seconds direction bytes (hex); password words are shown as **\n";
}

CTraceLine::~CTraceLine() {
  std::lock_guard<std::mutex> lock(m_mutex);
  Flush(m_tx);
  Flush(m_rx);
  m_trace.flush();
}

bool CTraceLine::Configure(const LineSettings& settings, std::string& reason) {
  return m_line->Configure(settings, reason);
}

void CTraceLine::Purge() {
  m_line->Purge();
}

void CTraceLine::Raise(LineSignal signal) {
  m_line->Raise(signal);
}

LineWaitResult CTraceLine::Wait(const LineInterest& interest,
                                std::optional<std::chrono::milliseconds> timeout) {
  return m_line->Wait(interest, timeout);
}

LineIo CTraceLine::Read(uint8_t* buffer, std::size_t size) {
  const LineIo got = m_line->Read(buffer, size);
  if (got.status == LineIo::Status::Done) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record(m_rx, buffer, got.count);
  }
  return got;
}

LineIo CTraceLine::Write(const uint8_t* buffer, std::size_t size) {
  const LineIo put = m_line->Write(buffer, size);
  if (put.status == LineIo::Status::Done) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record(m_tx, buffer, put.count);
  }
  return put;
}

bool CTraceLine::IsSecret(uint8_t low, uint8_t high) const {
  return m_secretWords.contains(static_cast<uint16_t>(low | (high << 8)));
}

void CTraceLine::Record(Direction& direction, const uint8_t* bytes, std::size_t count) {
  std::vector<uint8_t> all;
  all.reserve(count + 1);
  if (direction.held) {
    all.push_back(*direction.held);
  }
  for (std::size_t i = 0; i < count; ++i) {
    all.push_back(bytes[i]);
  }
  std::vector<bool> masked(all.size(), false);
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    if (IsSecret(all[i], all[i + 1])) {
      masked[i] = masked[i + 1] = true;
    }
  }
  // The last byte waits for its successor unless it is already known to be masked.
  const bool holdLast = !masked.back();
  direction.held = holdLast ? std::optional<uint8_t>(all.back()) : std::nullopt;
  WriteLine(direction, all, masked, holdLast ? all.size() - 1 : all.size());
}

void CTraceLine::Flush(Direction& direction) {
  if (direction.held) {
    WriteLine(direction, {*direction.held}, {false}, 1);
    direction.held.reset();
  }
}

void CTraceLine::WriteLine(const Direction& direction, const std::vector<uint8_t>& bytes,
                           const std::vector<bool>& masked, std::size_t count) {
  if (count == 0) {
    return;
  }
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_start;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", since.count());
  m_trace << stamp << ' ' << direction.name;
  for (std::size_t i = 0; i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    m_trace << ' ' << (masked[i] ? "**" : hex);
  }
  m_trace << '\n';
}
