/*
 * Wraps a serial line and writes the bytes that Read and Write really moved to a text trace, one
 * line per call. Each direction counts its bytes from the start; MarkSecret names places in that
 * count, and Record looks them up as it prints. A mark must therefore arrive before its bytes
 * cross, since a line already written is not changed. One mutex guards the stream, the counts and
 * the marks.
 */
#include "cli/CTraceLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/PosixError.h"

namespace {

constexpr const char* kWayNames[] = {"TX", "RX"};

std::size_t Index(LineWay way) {
  return way == LineWay::Sent ? 0 : 1;
}

}  // namespace

CTraceLine::CTraceLine(std::unique_ptr<ISerialLine> line, std::ostream& trace,
                       std::function<void(const std::string& reason)> onLost)
    : m_line(std::move(line)),
      m_trace(trace),
      m_onLost(std::move(onLost)),
      m_start(std::chrono::steady_clock::now()) {}

CTraceLine::~CTraceLine() {
  // Text still buffered goes out here, so a full disk may show only now; the trace stream must
  // outlive this object.
  std::lock_guard<std::mutex> lock(m_mutex);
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
    Record(LineWay::Received, buffer, got.count);
  }
  return got;
}

LineIo CTraceLine::Write(const uint8_t* buffer, std::size_t size) {
  const LineIo put = m_line->Write(buffer, size);
  // Only the bytes the line took are recorded; counting the whole buffer after a short write would
  // shift every later mark.
  if (put.status == LineIo::Status::Done && put.count > 0) {
    Record(LineWay::Sent, buffer, put.count);
  }
  return put;
}

void CTraceLine::MarkSecret(LineWay way, uint64_t first, uint64_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ways[Index(way)].secret.push_back({first, first + count});
  m_line->MarkSecret(way, first, count);
}

bool CTraceLine::IsSecret(const Way& way, uint64_t place) {
  return std::any_of(way.secret.begin(), way.secret.end(),
                     [place](const Span& span) { return place >= span.first && place < span.end; });
}

// Spans the bytes have passed are dropped, so the list stays as short as the marks ahead.
void CTraceLine::Record(LineWay way, const uint8_t* bytes, std::size_t count) {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_start;
  std::lock_guard<std::mutex> lock(m_mutex);
  Way& crossing = m_ways[Index(way)];
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", since.count());
  m_trace << stamp << ' ' << kWayNames[Index(way)];
  for (std::size_t i = 0; i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    // With 10 bytes crossed and [12, 14) marked, a chunk of 4 shows places 10 and 11 and prints **
    // for 12 and 13.
    m_trace << ' ' << (IsSecret(crossing, crossing.crossed + i) ? "**" : hex);
  }
  m_trace << '\n';
  // Moved on after the loop, which numbers bytes from the old count; in that example it becomes 14
  // and the span is dropped.
  crossing.crossed += count;
  std::erase_if(crossing.secret,
                [&crossing](const Span& span) { return span.end <= crossing.crossed; });
  CheckStream();
}

// Read right after the failed write, while errno still tells why.
void CTraceLine::CheckStream() {
  // The stream stays failed, so without m_lost each later record would report again. The callback
  // runs with m_mutex held and must not call Configure or MarkSecret.
  if (!m_trace && !m_lost) {
    m_lost = true;
    if (m_onLost) {
      m_onLost(PosixError("", errno));
    }
  }
}
