#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "serial/ISerialLine.h"

// A serial line that writes every byte each way to a trace, with the time it crossed the line
// and its direction, then passes it on. The bytes the port marks secret (the password words
// and their echoes, by their place in the protocol) are shown as "**": a trace is for sharing
// with whoever helps debug a bench, and the lock passwords must not travel with it. A data
// word that happens to equal a password is shown as it is; hiding it would both corrupt the
// trace and tell its reader the password.
//
// Read and Write run on the serial worker thread, MarkSecret on the programmer's; the trace
// stream is written under a lock.
class CTraceLine : public ISerialLine {
 public:
  // onLost is called once, with the system's reason, when a write to the trace fails; from the
  // worker thread, or from the destructor's.
  CTraceLine(std::unique_ptr<ISerialLine> line, std::ostream& trace,
             std::function<void(const std::string& reason)> onLost = {});
  ~CTraceLine() override;

  // The line that opens a trace file, saying how to read it.
  static void WriteHeader(std::ostream& trace);

  Result Configure(const LineSettings& settings) override;
  void Purge() override;
  // The traced line's: the trace itself holds nothing back.
  std::chrono::milliseconds DeliveryLatency() const override { return m_line->DeliveryLatency(); }
  void Raise(LineSignal signal) override;
  LineWaitResult Wait(const LineInterest& interest,
                      std::optional<std::chrono::milliseconds> timeout) override;
  LineIo Read(uint8_t* buffer, std::size_t size) override;
  LineIo Write(const uint8_t* buffer, std::size_t size) override;
  void MarkSecret(LineWay way, uint64_t first, uint64_t count) override;

 private:
  // Bytes [first, end) of one direction.
  struct Span {
    uint64_t first;
    uint64_t end;
  };
  // What is known of one direction: how many bytes crossed, and which are yet to be hidden.
  struct Way {
    uint64_t crossed = 0;
    std::vector<Span> secret;
  };

  void Record(LineWay way, const uint8_t* bytes, std::size_t count);
  static bool IsSecret(const Way& way, uint64_t place);
  void CheckStream();

  std::unique_ptr<ISerialLine> m_line;
  std::mutex m_mutex;
  std::ostream& m_trace;
  std::function<void(const std::string&)> m_onLost;
  bool m_lost = false;
  std::chrono::steady_clock::time_point m_start;
  std::array<Way, 2> m_ways;  // by LineWay
};
