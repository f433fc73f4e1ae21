#include "cli/CTraceLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/PosixError.h"

namespace {

constexpr const char* kWayNames[] = {"TX", "RX"};

}  // namespace

CTraceLine::CTraceLine(std::unique_ptr<ISerialLine> line, std::ostream& trace,
                       std::set<uint16_t> secretWords,
                       std::function<void(const std::string& reason)> onLost)
    : m_line(std::move(line)),
      m_trace(trace),
      m_secretWords(std::move(secretWords)),
      m_onLost(std::move(onLost)),
      m_start(std::chrono::steady_clock::now()) {}

CTraceLine::~CTraceLine() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Chunk& chunk : m_pending) {
    chunk.lastOpen = false;  // nothing more crosses: no byte can complete a word any more
  }
  WriteSettled();
  m_trace.flush();
  CheckStream();
}

void CTraceLine::WriteHeader(std::ostream& trace) {
  trace << "# seconds direction bytes (hex); password words are shown as **\n";
}

// What the device made of the settings belongs at the top of the trace, before any byte.
Result CTraceLine::Configure(const LineSettings& settings) {
  Result configured = m_line->Configure(settings);
  const std::string note = m_line->ConfigureNote();
  if (configured.Ok() && !note.empty()) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trace << "# " << note << '\n';
  }
  return configured;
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
  if (got.status == LineIo::Status::Done && got.count > 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record(kRx, buffer, got.count);
  }
  return got;
}

LineIo CTraceLine::Write(const uint8_t* buffer, std::size_t size) {
  const LineIo put = m_line->Write(buffer, size);
  if (put.status == LineIo::Status::Done && put.count > 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record(kTx, buffer, put.count);
  }
  return put;
}

bool CTraceLine::IsSecret(uint8_t low, uint8_t high) const {
  return m_secretWords.contains(static_cast<uint16_t>(low | (high << 8)));
}

bool CTraceLine::MayBeginSecret(uint8_t low) const {
  return std::any_of(m_secretWords.begin(), m_secretWords.end(),
                     [low](uint16_t word) { return (word & 0xFF) == low; });
}

void CTraceLine::Record(Way way, const uint8_t* bytes, std::size_t count) {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_start;
  Chunk chunk{way, since.count(), std::vector<uint8_t>(bytes, bytes + count),
              std::vector<bool>(count, false), false};
  std::optional<uint8_t>& last = m_lastByte[way];
  const bool completesWord = last && IsSecret(*last, bytes[0]);
  chunk.masked[0] = completesWord;
  SettleOpenByte(way, completesWord);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (IsSecret(bytes[i], bytes[i + 1])) {
      chunk.masked[i] = chunk.masked[i + 1] = true;
    }
  }
  last = bytes[count - 1];
  chunk.lastOpen = !chunk.masked.back() && MayBeginSecret(bytes[count - 1]);
  m_pending.push_back(std::move(chunk));
  WriteSettled();
}

// Only the newest chunk of a direction can have an open byte: every later byte of that
// direction settles it.
void CTraceLine::SettleOpenByte(Way way, bool secret) {
  const auto open = std::find_if(m_pending.rbegin(), m_pending.rend(),
                                 [way](const Chunk& chunk) { return chunk.way == way; });
  if (open != m_pending.rend() && open->lastOpen) {
    open->masked.back() = open->masked.back() || secret;
    open->lastOpen = false;
  }
}

void CTraceLine::WriteSettled() {
  while (!m_pending.empty() && !m_pending.front().lastOpen) {
    WriteChunk(m_pending.front());
    m_pending.pop_front();
  }
}

void CTraceLine::WriteChunk(const Chunk& chunk) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", chunk.seconds);
  m_trace << stamp << ' ' << kWayNames[chunk.way];
  for (std::size_t i = 0; i < chunk.bytes.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", chunk.bytes[i]);
    m_trace << ' ' << (chunk.masked[i] ? "**" : hex);
  }
  m_trace << '\n';
  CheckStream();
}

// Read right after the failed write, while errno still tells why.
void CTraceLine::CheckStream() {
  if (!m_trace && !m_lost) {
    m_lost = true;
    if (m_onLost) {
      m_onLost(PosixError("", errno));
    }
  }
}
