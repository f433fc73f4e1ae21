#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "serial/ISerialLine.h"

// A serial line that writes every byte each way to a trace, with the time it crossed the line
// and its direction, then passes it on. Any two consecutive bytes of one direction that spell
// a password word (low byte first, as on the wire) are shown as "**", even when the two cross
// in different chunks: a trace is for sharing with whoever helps debug a bench, and the lock
// passwords must not travel with it. A data word that happens to equal a password is masked
// too; that errs on the safe side.
//
// Lines are written in the order their bytes crossed. A chunk whose last byte may be the first
// half of a password word waits, and every chunk after it waits behind it, until the next byte
// of its direction (or the end of the trace) settles the question; so such a wait is rare and
// short, and the stamps stay those of the crossing.
//
// Read and Write run on the serial worker thread; the trace stream is written under a lock.
class CTraceLine : public ISerialLine {
 public:
  // onLost is called once, with the system's reason, when a write to the trace fails; from the
  // worker thread, or from the destructor's.
  CTraceLine(std::unique_ptr<ISerialLine> line, std::ostream& trace, std::set<uint16_t> secretWords,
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

 private:
  enum Way { kTx = 0, kRx = 1 };
  // The bytes of one read or write, as they crossed.
  struct Chunk {
    Way way;
    double seconds;
    std::vector<uint8_t> bytes;
    std::vector<bool> masked;
    bool lastOpen;  // the last byte may yet turn out to begin a password word
  };

  void Record(Way way, const uint8_t* bytes, std::size_t count);
  void SettleOpenByte(Way way, bool secret);
  bool IsSecret(uint8_t low, uint8_t high) const;
  bool MayBeginSecret(uint8_t low) const;
  void WriteSettled();
  void WriteChunk(const Chunk& chunk);
  void CheckStream();

  std::unique_ptr<ISerialLine> m_line;
  std::mutex m_mutex;
  std::ostream& m_trace;
  std::set<uint16_t> m_secretWords;
  std::function<void(const std::string&)> m_onLost;
  bool m_lost = false;
  std::chrono::steady_clock::time_point m_start;
  std::deque<Chunk> m_pending;
  std::array<std::optional<uint8_t>, 2> m_lastByte;  // the last byte each way, once one crossed
};
