/*
 * Two byte queues guarded by one mutex join the host's end of the line to the peer's. Write fills
 * toPeer and Receive empties it; Send fills toHost and Read empties it. Read and Write return at
 * once, while Wait, Receive and WaitHostClosed sleep on the one condition variable. Closing either
 * end only sets a flag, so queued bytes can still be taken afterwards.
 */
#include "serial/CMemoryLine.h"

#include <algorithm>
#include <deque>
#include <utility>

// Waiters with different conditions share changed, so wake-ups use notify_all: notify_one could
// pick a thread whose condition still fails and leave the right one asleep.
struct CMemoryLine::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<uint8_t> toHost;
  std::deque<uint8_t> toPeer;
  std::size_t toPeerLimit = 64 * 1024;
  bool stopRaised = false;
  bool sendRaised = false;
  bool hostClosed = false;
  bool peerClosed = false;
  bool ignoreArrivals = false;
};

namespace {

constexpr const char* kPeerClosed = "the other end of the line closed";

}  // namespace

CMemoryLine::CMemoryLine() : m_shared(std::make_shared<Shared>()) {}

CMemoryLine::~CMemoryLine() {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->hostClosed = true;
  m_shared->changed.notify_all();
}

SerialLineOpener CMemoryLine::OpenerHanding(std::vector<std::unique_ptr<CMemoryLine>> lines) {
  // A std::function must be copyable, so the prepared lines live behind a shared pointer.
  auto queue = std::make_shared<std::deque<std::unique_ptr<CMemoryLine>>>();
  for (std::unique_ptr<CMemoryLine>& line : lines) {
    queue->push_back(std::move(line));
  }
  // Copies of this opener share one queue, so a line handed out through one copy is gone for the
  // others. The port number serves only the failure text.
  return [queue](int portNumber, std::string& reason) -> std::unique_ptr<ISerialLine> {
    if (queue->empty()) {
      reason = "no line is prepared for COM" + std::to_string(portNumber);
      return nullptr;
    }
    std::unique_ptr<ISerialLine> line = std::move(queue->front());
    queue->pop_front();
    return line;
  };
}

CMemoryLinePeer CMemoryLine::Peer() const {
  return CMemoryLinePeer(m_shared);
}

// An empty reason means no failure, so passing one lets Configure succeed again.
void CMemoryLine::FailConfigure(std::string reason) {
  m_strConfigureFailure = std::move(reason);
}

void CMemoryLine::DeclareDeliveryLatency(std::chrono::milliseconds latency) {
  m_deliveryLatency = latency;
}

// Nobody is notified here; a wait in progress goes by the new value at its next wake-up.
void CMemoryLine::IgnoreArrivals(bool ignore) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->ignoreArrivals = ignore;
}

// Lowering the bound drops nothing already queued. The notify is for a writer that a higher bound
// gives room.
void CMemoryLine::LimitSendBuffer(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->toPeerLimit = bytes;
  m_shared->changed.notify_all();
}

// A refused call is counted too, but leaves the settings of the last successful one in place.
Result CMemoryLine::Configure(const LineSettings& settings) {
  ++m_nConfigureCalls;
  if (!m_strConfigureFailure.empty()) {
    return Result::Failed(m_strConfigureFailure);
  }
  m_settings = settings;
  return Result::Done();
}

// Only what has arrived can be discarded; what this end has sent is already the peer's.
void CMemoryLine::Purge() {
  ++m_nPurgeCalls;
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->toHost.clear();
}

// Signals are flags, not counts: two raises of Send before a Wait are reported as one.
void CMemoryLine::Raise(LineSignal signal) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  (signal == LineSignal::Stop ? m_shared->stopRaised : m_shared->sendRaised) = true;
  m_shared->changed.notify_all();
}

// The lock is held from the last check until the result is filled in, so what ended the wait is
// what gets reported. readAtLeast is not consulted: a single byte makes the line readable.
LineWaitResult CMemoryLine::Wait(const LineInterest& interest,
                                 std::optional<std::chrono::milliseconds> timeout) {
  Shared& s = *m_shared;
  std::unique_lock<std::mutex> lock(s.mutex);
  const bool wantWrite = interest.line && interest.write;
  // Looked at afresh on every wake-up, so that IgnoreArrivals takes hold of a wait in progress.
  const auto watched = [&] { return interest.line && !s.ignoreArrivals; };
  const auto hears = [&] { return watched() && interest.read; };
  const auto ready = [&] {
    return s.stopRaised || s.sendRaised || (watched() && s.peerClosed) ||
           (hears() && !s.toHost.empty()) || (wantWrite && s.toPeer.size() < s.toPeerLimit);
  };
  if (timeout) {
    s.changed.wait_for(lock, *timeout, ready);
  } else {
    s.changed.wait(lock, ready);
  }
  LineWaitResult result;
  // Taking a signal clears it under the lock, so a later Raise is kept for the next Wait. A
  // hang-up is not cleared and is reported again each time.
  result.stop = std::exchange(s.stopRaised, false);
  result.send = std::exchange(s.sendRaised, false);
  result.readable = hears() && !s.toHost.empty();
  result.writable = wantWrite && s.toPeer.size() < s.toPeerLimit;
  result.hungUp = watched() && s.peerClosed;
  if (result.hungUp) {
    result.reason = kPeerClosed;
  }
  return result;
}

LineIo CMemoryLine::Read(uint8_t* buffer, std::size_t size) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  LineIo io;
  // With 5 bytes held and room for 3, successive calls give 3, then 2; only then does a closed
  // peer show as a hang-up.
  io.count = std::min(size, m_shared->toHost.size());
  if (io.count == 0) {
    io.status = m_shared->peerClosed ? LineIo::Status::HungUp : LineIo::Status::WouldBlock;
    io.reason = m_shared->peerClosed ? kPeerClosed : "";
    return io;
  }
  std::copy_n(m_shared->toHost.begin(), io.count, buffer);
  m_shared->toHost.erase(m_shared->toHost.begin(),
                         m_shared->toHost.begin() + static_cast<std::ptrdiff_t>(io.count));
  return io;
}

LineIo CMemoryLine::Write(const uint8_t* buffer, std::size_t size) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  LineIo io;
  if (m_shared->peerClosed) {
    io.status = LineIo::Status::HungUp;
    io.reason = kPeerClosed;
    return io;
  }
  // The inner min keeps the unsigned subtraction from wrapping when the bound was lowered below
  // what is queued: bound 10 with 25 queued gives 10 - 10 = 0.
  const std::size_t room =
      m_shared->toPeerLimit - std::min(m_shared->toPeerLimit, m_shared->toPeer.size());
  // A write may be taken in part: with room for 10, a request of 30 moves 10 and the caller must
  // offer the rest again.
  io.count = std::min(size, room);
  if (io.count == 0) {
    io.status = LineIo::Status::WouldBlock;
    return io;
  }
  m_shared->toPeer.insert(m_shared->toPeer.end(), buffer, buffer + io.count);
  m_shared->changed.notify_all();
  return io;
}

CMemoryLinePeer::CMemoryLinePeer(std::shared_ptr<CMemoryLine::Shared> shared)
    : m_shared(std::move(shared)) {}

bool CMemoryLinePeer::Send(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  if (m_shared->hostClosed || m_shared->peerClosed) {
    return false;
  }
  m_shared->toHost.insert(m_shared->toHost.end(), bytes.begin(), bytes.end());
  m_shared->changed.notify_all();
  return true;
}

std::vector<uint8_t> CMemoryLinePeer::Receive(std::size_t most, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(m_shared->mutex);
  // The outcome is not needed: after a timeout the queue is still empty, so count becomes 0 and an
  // empty vector is returned.
  m_shared->changed.wait_for(lock, limit,
                             [&] { return !m_shared->toPeer.empty() || m_shared->hostClosed; });
  const std::size_t count = std::min(most, m_shared->toPeer.size());
  std::vector<uint8_t> bytes(m_shared->toPeer.begin(),
                             m_shared->toPeer.begin() + static_cast<std::ptrdiff_t>(count));
  m_shared->toPeer.erase(m_shared->toPeer.begin(),
                         m_shared->toPeer.begin() + static_cast<std::ptrdiff_t>(count));
  if (count > 0) {
    m_shared->changed.notify_all();  // room for the host's writes
  }
  return bytes;
}

std::vector<uint8_t> CMemoryLinePeer::ReceiveExactly(std::size_t count,
                                                     std::chrono::milliseconds limit) {
  // One deadline covers all rounds: if the first takes 40 ms of a 100 ms limit, at most 60 ms
  // remain. A remainder under 1 ms truncates to 0 and ends the loop.
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  std::vector<uint8_t> bytes;
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    // Asking only for what is missing leaves any surplus queued for the next call.
    const std::vector<uint8_t> got = Receive(count - bytes.size(), left);
    // A zero limit merely tests the flag. Without this check, a closed host would make Receive
    // return empty at once and the loop spin until the deadline.
    if (got.empty() && WaitHostClosed(std::chrono::milliseconds(0))) {
      break;
    }
    bytes.insert(bytes.end(), got.begin(), got.end());
  }
  return bytes;
}

bool CMemoryLinePeer::WaitHostClosed(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(m_shared->mutex);
  return m_shared->changed.wait_for(lock, limit, [&] { return m_shared->hostClosed; });
}

void CMemoryLinePeer::Close() {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->peerClosed = true;
  m_shared->changed.notify_all();
}
