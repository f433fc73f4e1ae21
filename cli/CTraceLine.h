#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "serial/ISerialLine.h"

// A serial line that writes every byte each way to a trace, with the time since the trace
// began and its direction, then passes it on. Any two consecutive bytes of one direction that
// spell a password word (low byte first, as on the wire) are shown as "**": a trace is for
// sharing with whoever helps debug a bench, and the lock passwords must not travel with it.
// A data word that happens to equal a password is masked too; that errs on the safe side.
//
// Read and Write run on the serial worker thread; the trace stream is written under a lock.
class CTraceLine : public ISerialLine {
 public:
  CTraceLine(std::unique_ptr<ISerialLine> line, std::ostream& trace,
             std::set<uint16_t> secretWords);
  ~CTraceLine() override;

  bool Configure(const LineSettings& settings, std::string& reason) override;
  void Purge() override;
  void Raise(LineSignal signal) override;
  LineWaitResult Wait(const LineInterest& interest,
                      std::optional<std::chrono::milliseconds> timeout) override;
  LineIo Read(uint8_t* buffer, std::size_t size) override;
  LineIo Write(const uint8_t* buffer, std::size_t size) override;

 private:
  // The last byte of each direction is held back until the next one shows whether the two
  // form a password word.
  struct Direction {
    const char* name;
    std::optional<uint8_t> held;
  };
  void Record(Direction& direction, const uint8_t* bytes, std::size_t count);
  void Flush(Direction& direction);
  bool IsSecret(uint8_t low, uint8_t high) const;
  void WriteLine(const Direction& direction, const std::vector<uint8_t>& bytes,
                 const std::vector<bool>& masked, std::size_t count);

  std::unique_ptr<ISerialLine> m_line;
  std::mutex m_mutex;
  std::ostream& m_trace;
  std::set<uint16_t> m_secretWords;
  std::chrono::steady_clock::time_point m_start;
  Direction m_tx{"TX", std::nullopt};
  Direction m_rx{"RX", std::nullopt};
};
