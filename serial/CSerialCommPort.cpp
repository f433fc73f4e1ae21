#include "serial/CSerialCommPort.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/ThreadName.h"

namespace {

using Clock = std::chrono::steady_clock;

// Once the port is asked to close, queued bytes still go out, but a line that takes nothing
// for this long is given up: closing must end even when the far end stopped reading.
constexpr std::chrono::milliseconds kDrainStallLimit{1000};

// A worker that is alive answers a catch-up within microseconds; the bound only keeps a
// starved or stuck worker from holding up the programmer's thread.
constexpr std::chrono::milliseconds kCatchUpLimit{100};

constexpr const char* kSettingsFailed = "Error: I could not set the port settings up ";
constexpr const char* kThreadFailed = "Error: I could not create a thread to watch the port !";

std::string Formatted(const char* format, int value) {
  char text[100];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

CSerialCommPort::CSerialCommPort(IPrompts& prompts, SerialLineOpener opener)
    : m_prompts(&prompts), m_opener(std::move(opener)) {}

CSerialCommPort::~CSerialCommPort() {
  ClosePort();
}

IPrompts& CSerialCommPort::UsePrompts(IPrompts& prompts) {
  return *std::exchange(m_prompts, &prompts);
}

int CSerialCommPort::SetParams(int port, int baud, int parity, int dataBits, int stopBits) {
  m_nPortNumber = port;
  m_nBaudRate = baud;
  m_nParity = parity;
  m_nDataBits = dataBits;
  m_nStopBits = stopBits;
  return 1;
}

std::chrono::microseconds CSerialCommPort::ByteTime() const {
  if (m_nBaudRate <= 0) {
    return std::chrono::microseconds(0);
  }
  const int64_t bits = 1 + m_nDataBits + (m_nParity != 0 ? 1 : 0) + m_nStopBits;
  return std::chrono::microseconds((bits * 1000000 + m_nBaudRate - 1) / m_nBaudRate);
}

void CSerialCommPort::SetName(std::string name) {
  m_strName = std::move(name);
}

std::string CSerialCommPort::Name() const {
  return m_strName.empty() ? "COM" + std::to_string(m_nPortNumber) : m_strName;
}

void CSerialCommPort::SetNewsHandler(NewsHandler handler) {
  m_news = std::move(handler);
}

int CSerialCommPort::OpenPort() {
  if (m_bPortOpen.load() != 0) {
    ClosePort();
  }
  ResetRings();
  if (!OpenLine() || !StartWatching()) {
    // A half-opened device would keep others (and our next attempt) out of it.
    m_line.reset();
    return 0;
  }
  m_bPortOpen = 1;
  return 1;
}

void CSerialCommPort::ResetRings() {
  std::lock_guard<std::mutex> lock(m_csLock);
  m_pTxRing.assign(m_nRingSize, 0);
  m_pRxRing.assign(m_nRingSize, 0);
  m_nRxHead = m_nRxTail = 0;
  m_nRxCount = 0;
  m_nTxHead = m_nTxTail = m_nTxCount = 0;
  m_nTxQueuedTotal = m_nRxTakenTotal = 0;
  m_nWatchedCount = 0;
  m_nCatchUpsAsked = m_nCatchUpsServed = 0;
  m_bLineFailed = false;
  m_bWakePending = false;
  m_strLineFailure.clear();
}

bool CSerialCommPort::OpenLine() {
  std::string reason;
  if (m_opener) {
    m_line = m_opener(m_nPortNumber, reason);
  }
  if (!m_line) {
    Warn("Failed to open " + Name(), reason);
    return false;
  }
  const LineSettings settings{m_nBaudRate, m_nParity, m_nDataBits, m_nStopBits};
  if (const Result configured = m_line->Configure(settings); !configured.Ok()) {
    Warn(kSettingsFailed, configured.Reason());
    return false;
  }
  m_deliveryLatency = m_line->DeliveryLatency();
  // Whatever the device held from before belongs to nobody's run. Never purged again while
  // open: that would drop bytes of the run itself.
  m_line->Purge();
  return true;
}

bool CSerialCommPort::StartWatching() {
  try {
    m_watchThread = std::thread(&CSerialCommPort::WatchThread, this);
    // Named before OpenPort returns, so debuggers, /proc and the tests can tell it apart.
    SetThreadName(m_watchThread, kWorkerName);
    return true;
  } catch (const std::system_error& error) {
    Warn(kThreadFailed, error.what());
    return false;
  }
}

int CSerialCommPort::ClosePort() {
  if (m_watchThread.joinable()) {
    m_line->Raise(LineSignal::Stop);
    // The worker ends by itself within a bounded time (kDrainStallLimit at worst).
    m_watchThread.join();
  }
  m_bPortOpen = 0;
  m_line.reset();
  return 1;
}

int CSerialCommPort::IsOpen() const {
  return m_bPortOpen.load();
}

int CSerialCommPort::SendBytes(const uint8_t* bytes, int count) {
  if (count < 0 || (count > 0 && bytes == nullptr) || m_bPortOpen.load() == 0) {
    return 0;
  }
  int queued = 0;
  uint32_t waiting = 0;
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    for (; queued < count && m_nTxCount < kRingCapacity; ++queued) {
      m_pTxRing[m_nTxHead] = bytes[queued];
      m_nTxHead = Advance(m_nTxHead, 1);
      ++m_nTxCount;
    }
    m_nTxQueuedTotal += static_cast<uint64_t>(queued);
    waiting = m_nTxCount;
  }
  // Within a burst the worker is woken at its end, unless the ring fills up before: a burst may
  // be larger than the ring and go out only as it drains.
  if (queued > 0 && m_bInBurst && waiting < kRingCapacity / 2) {
    m_bBurstQueued = true;
  } else if (queued > 0) {
    WakeWorker();
  }
  return queued == count ? 1 : 0;
}

void CSerialCommPort::BeginBurst() {
  m_bInBurst = true;
}

void CSerialCommPort::EndBurst() {
  m_bInBurst = false;
  if (std::exchange(m_bBurstQueued, false)) {
    WakeWorker();
  }
}

uint32_t CSerialCommPort::ReceivedCount() const {
  return m_nRxCount.load();
}

int CSerialCommPort::ReadByte(uint8_t& byte) {
  bool wasFull = false;
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    if (m_nRxCount.load() == 0) {
      return 0;
    }
    byte = m_pRxRing[m_nRxTail];
    m_nRxTail = Advance(m_nRxTail, 1);
    ++m_nRxTakenTotal;
    wasFull = m_nRxCount.fetch_sub(1) == kRingCapacity;
  }
  if (wasFull && m_line) {
    // The worker stopped reading the line when the ring filled up; now there is room.
    WakeWorker();
  }
  return 1;
}

// The ring passes bytes on in the order they crossed and never drops one, so a byte's place in
// the ring's traffic is its place on the line.
void CSerialCommPort::MarkSecret(uint32_t count, uint32_t echoesAhead) {
  uint64_t sent = 0;
  uint64_t received = 0;
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    sent = m_nTxQueuedTotal;
    received = m_nRxTakenTotal + echoesAhead;
  }
  if (m_line && count > 0) {
    m_line->MarkSecret(LineWay::Sent, sent, count);
    m_line->MarkSecret(LineWay::Received, received, count);
  }
}

void CSerialCommPort::WatchReceived(uint32_t count) {
  m_nWatchedCount = count;
  if (count > 0 && m_nRxCount.load() >= count && m_nWatchedCount.exchange(0) != 0) {
    TellNews();
  }
}

void CSerialCommPort::CatchUp() {
  std::unique_lock<std::mutex> lock(m_csLock);
  if (!m_watchThread.joinable() || m_bLineFailed.load()) {
    return;
  }
  const uint64_t ticket = ++m_nCatchUpsAsked;
  WakeWorker();
  m_passDone.wait_for(lock, kCatchUpLimit,
                      [&] { return m_nCatchUpsServed >= ticket || m_bLineFailed.load(); });
}

bool CSerialCommPort::LineFailed() const {
  return m_bLineFailed.load();
}

std::string CSerialCommPort::LineFailure() const {
  std::lock_guard<std::mutex> lock(m_csLock);
  return m_strLineFailure;
}

void CSerialCommPort::Warn(const std::string& text, const std::string& detail) const {
  m_prompts->Message(text, MessageKind::Warning, detail);
}

uint32_t CSerialCommPort::Advance(uint32_t slot, std::size_t by) const {
  return static_cast<uint32_t>((slot + by) % m_nRingSize);
}

// A run queues its bytes one at a time, thousands in a burst; one signal the worker has not yet
// taken is enough for all of them, and saves a system call for every byte.
void CSerialCommPort::WakeWorker() {
  if (!m_bWakePending.exchange(true)) {
    m_line->Raise(LineSignal::Send);
  }
}

void CSerialCommPort::TellNews() const {
  if (m_news) {
    m_news();
  }
}

void CSerialCommPort::WatchThread() {
  WatchState state;
  LineWaitResult found;
  while (WaitForWork(state, found)) {
    ServiceLine(state, found);
    if (WatchIsOver(state)) {
      break;
    }
  }
  // Nobody may wait for a pass that will never come.
  std::lock_guard<std::mutex> lock(m_csLock);
  m_nCatchUpsServed = m_nCatchUpsAsked;
  m_passDone.notify_all();
}

// Sleeps until the programmer's thread or the line needs the worker. A line that failed is
// no longer watched; only the stop request can end the wait then.
bool CSerialCommPort::WaitForWork(WatchState& state, LineWaitResult& found) {
  LineInterest interest;
  interest.line = !m_bLineFailed.load();
  interest.read = WantsToRead();
  interest.write = HasQueued();
  interest.readAtLeast = BytesWorthWaking(state);
  found = m_line->Wait(interest, WaitLimit(state));
  if (found.send) {
    // Taken: whatever is queued from now on needs a signal of its own. Everything queued before
    // is seen by this pass, which looks at the rings after this point.
    m_bWakePending = false;
  }
  if (found.error != 0) {
    return SurvivesWaitFailure(state, found);
  }
  state.warnedOnce = false;
  if (found.stop && !state.stopping) {
    state.stopping = true;
    state.giveUpAt = Clock::now() + kDrainStallLimit;
  }
  return true;
}

// While the programmer waits for a count of bytes, taking them in as they trickle in (a few at
// a time at 38400 baud) would wake the worker hundreds of times a second for nothing; the rest
// of what it waits for is worth one wake-up. A catch-up does not wait for this: it raises Send.
std::size_t CSerialCommPort::BytesWorthWaking(const WatchState& state) const {
  const uint32_t watched = m_nWatchedCount.load();
  const uint32_t have = m_nRxCount.load();
  return state.stopping || watched <= have ? 1 : watched - have;
}

// Reading stops while the receive ring is full: the surplus waits in the driver rather than
// overwrite bytes the programmer has not taken.
bool CSerialCommPort::WantsToRead() const {
  return m_nRxCount.load() < kRingCapacity;
}

bool CSerialCommPort::HasQueued() const {
  std::lock_guard<std::mutex> lock(m_csLock);
  return m_nTxCount > 0;
}

std::optional<std::chrono::milliseconds> CSerialCommPort::WaitLimit(const WatchState& state) const {
  if (!state.stopping) {
    return std::nullopt;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(state.giveUpAt - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), kDrainStallLimit);
}

// Short of resources for a moment: worth one warning and another try. Anything else, or the
// same again, means the line can no longer be watched.
bool CSerialCommPort::SurvivesWaitFailure(WatchState& state, const LineWaitResult& found) {
  if (found.retryable && !state.warnedOnce && !state.stopping) {
    state.warnedOnce = true;
    Warn(Formatted("There was a communications error. Error Code is %d, "
                   "It\t\t\t\t\tmay be possible to continue.",
                   found.error),
         found.reason);
    return true;
  }
  MarkLineFailed(found.reason);
  return false;
}

// A pass asked for by CatchUp reads whatever the line holds, whatever the wait reported:
// the wait may have returned just before the bytes that CatchUp is about arrived.
void CSerialCommPort::ServiceLine(WatchState& state, const LineWaitResult& found) {
  uint64_t asked = 0;
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    asked = m_nCatchUpsAsked;
  }
  const bool catchingUp = asked != m_nCatchUpsServed;
  // Woken because bytes were queued, the worker tries the line at once rather than asking the
  // wait whether it can take them: it almost always can.
  const bool tryWrite = found.writable || found.send;
  if (!m_bLineFailed.load() && (!tryWrite || WriteQueued(state))) {
    LineIo got;
    got.status = LineIo::Status::WouldBlock;
    if (found.readable || found.hungUp || catchingUp) {
      got = ReadArrived();
    }
    // A hung-up line keeps reporting so; once nothing more can be read from it, it is gone.
    if (found.hungUp && got.status != LineIo::Status::Done) {
      MarkLineFailed(found.reason);
    }
  }
  if (catchingUp) {
    std::lock_guard<std::mutex> lock(m_csLock);
    m_nCatchUpsServed = asked;
    m_passDone.notify_all();
  }
}

bool CSerialCommPort::WriteQueued(WatchState& state) {
  uint32_t tail = 0;
  uint32_t count = 0;
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    tail = m_nTxTail;
    count = m_nTxCount;
  }
  if (count == 0) {
    return true;
  }
  const std::size_t span = std::min<std::size_t>(count, m_nRingSize - tail);
  const LineIo put = m_line->Write(&m_pTxRing[tail], span);
  if (put.status == LineIo::Status::Done) {
    bool drained = false;
    {
      std::lock_guard<std::mutex> lock(m_csLock);
      m_nTxTail = Advance(tail, put.count);
      m_nTxCount -= static_cast<uint32_t>(put.count);
      drained = m_nTxCount == 0;
    }
    state.giveUpAt = Clock::now() + kDrainStallLimit;
    if (drained) {
      TellNews();
    }
    return true;
  }
  if (put.status != LineIo::Status::WouldBlock) {
    MarkLineFailed(put.reason);
    return false;
  }
  return true;
}

// Takes in everything the line holds, in as many reads as the driver hands it out in (a
// pseudo-terminal gives 64 bytes a read): one wake-up of the worker, one pass.
LineIo CSerialCommPort::ReadArrived() {
  LineIo total;
  total.status = LineIo::Status::WouldBlock;
  for (;;) {
    const LineIo got = ReadOnce();
    if (got.status != LineIo::Status::Done) {
      return total.count > 0 ? total : got;
    }
    total.status = LineIo::Status::Done;
    total.count += got.count;
  }
}

LineIo CSerialCommPort::ReadOnce() {
  uint32_t head = 0;
  uint32_t room = 0;
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    head = m_nRxHead;
    room = kRingCapacity - m_nRxCount.load();
  }
  LineIo got;
  got.status = LineIo::Status::WouldBlock;
  if (room == 0) {
    return got;
  }
  const std::size_t span = std::min<std::size_t>(room, m_nRingSize - head);
  got = m_line->Read(&m_pRxRing[head], span);
  if (got.status == LineIo::Status::Done) {
    uint32_t now = 0;
    {
      std::lock_guard<std::mutex> lock(m_csLock);
      m_nRxHead = Advance(head, got.count);
      now = (m_nRxCount += static_cast<uint32_t>(got.count));
    }
    const uint32_t watched = m_nWatchedCount.load();
    if (watched > 0 && now >= watched && m_nWatchedCount.exchange(0) != 0) {
      TellNews();
    }
  } else if (got.status != LineIo::Status::WouldBlock) {
    MarkLineFailed(got.reason);
  }
  return got;
}

void CSerialCommPort::MarkLineFailed(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    if (m_bLineFailed.load()) {
      return;
    }
    m_strLineFailure = reason;
    m_bLineFailed = true;
    m_passDone.notify_all();
  }
  TellNews();
}

bool CSerialCommPort::WatchIsOver(const WatchState& state) const {
  if (!state.stopping) {
    return false;
  }
  std::lock_guard<std::mutex> lock(m_csLock);
  return m_nTxCount == 0 || m_bLineFailed.load() || Clock::now() >= state.giveUpAt;
}
