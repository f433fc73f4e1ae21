#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serial/ISerialLine.h"

// A line that exists only in memory, for tests: the host's end is this object (given to the
// port), the target's end is a CMemoryLinePeer that the test plays. It behaves as a device with
// bounded buffers in both directions. Standard C++ only, so the same tests run on every
// platform.
class CMemoryLinePeer;

class CMemoryLine : public ISerialLine {
 public:
  // What both ends share; the peer keeps it alive after the port has released the line.
  struct Shared;

  CMemoryLine();
  ~CMemoryLine() override;  // the peer then sees the host's end closed

  // Hands out the prepared lines in order, one per open; once they are used up, opens fail.
  static SerialLineOpener OpenerHanding(std::vector<std::unique_ptr<CMemoryLine>> lines);

  // The target's end. Any number of handles may be taken; they are the same end.
  CMemoryLinePeer Peer() const;

  // Makes every later Configure fail with reason.
  void FailConfigure(std::string reason);

  // Bounds the bytes in flight towards the peer (default 64 KiB), so a peer that does not read
  // stops the line; 0 makes the line take nothing until the bound is raised again.
  void LimitSendBuffer(std::size_t bytes);

  // While on, a wait is blind to bytes that arrive and to a hang-up, as a worker the system has
  // not run yet would be, or one on a device that tells of its end only when read: only a
  // signal makes it look. For tests of what must not depend on the worker keeping up.
  void IgnoreArrivals(bool ignore);

  // What DeliveryLatency says from now on (zero by default: bytes are handed over as they come),
  // as a line behind an adapter would. Set before the port opens the line.
  void DeclareDeliveryLatency(std::chrono::milliseconds latency);

  // What the port asked of the line. The port calls Configure and Purge only while it opens,
  // on the caller's thread, so these are safe to read from that thread at any time.
  const LineSettings& ConfiguredSettings() const { return m_settings; }
  int ConfigureCalls() const { return m_nConfigureCalls; }
  int PurgeCalls() const { return m_nPurgeCalls; }

  Result Configure(const LineSettings& settings) override;
  void Purge() override;
  std::chrono::milliseconds DeliveryLatency() const override { return m_deliveryLatency; }
  void Raise(LineSignal signal) override;
  LineWaitResult Wait(const LineInterest& interest,
                      std::optional<std::chrono::milliseconds> timeout) override;
  LineIo Read(uint8_t* buffer, std::size_t size) override;
  LineIo Write(const uint8_t* buffer, std::size_t size) override;

 private:
  std::shared_ptr<Shared> m_shared;
  LineSettings m_settings;
  std::string m_strConfigureFailure;
  std::chrono::milliseconds m_deliveryLatency{0};
  int m_nConfigureCalls = 0;
  int m_nPurgeCalls = 0;
};

// The target's end of a CMemoryLine. Every wait is bounded by the caller's limit.
class CMemoryLinePeer {
 public:
  explicit CMemoryLinePeer(std::shared_ptr<CMemoryLine::Shared> shared);

  // Hands bytes to the host's end; false once either end is closed.
  bool Send(const std::vector<uint8_t>& bytes);

  // Up to most bytes the host sent, waiting up to limit for the first; empty when none came or
  // the host's end closed with nothing left.
  std::vector<uint8_t> Receive(std::size_t most, std::chrono::milliseconds limit);

  // Exactly count bytes unless the limit passes or the host's end closes first.
  std::vector<uint8_t> ReceiveExactly(std::size_t count, std::chrono::milliseconds limit);

  // Waits up to limit for the host's end to close.
  bool WaitHostClosed(std::chrono::milliseconds limit);

  // The host's end then sees a hang-up once it has read what was sent.
  void Close();

 private:
  std::shared_ptr<CMemoryLine::Shared> m_shared;
};
