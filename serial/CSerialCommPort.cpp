#include "serial/CSerialCommPort.h"

#include <pthread.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Once the port is asked to close, queued bytes still go out, but a line that takes nothing
// for this long is given up: closing must end even when the far end stopped reading.
constexpr std::chrono::milliseconds kDrainStallLimit{1000};

constexpr const char* kSettingsFailed = "Error: I could not set the port settings up ";
constexpr const char* kThreadFailed = "Error: I could not create a thread to watch the port !";

std::string Formatted(const char* format, int value) {
  char text[100];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string SystemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

std::string HangUpReason(short revents) {
  if ((revents & POLLNVAL) != 0) {
    return "the device is no longer open";
  }
  if ((revents & POLLERR) != 0) {
    return "the device reported an error (it may have been unplugged)";
  }
  return "the device hung up (it was unplugged or its other end was closed)";
}

}  // namespace

CSerialCommPort::CSerialCommPort(IPrompts& prompts, SerialLineOpener opener)
    : m_prompts(prompts), m_opener(std::move(opener)) {}

CSerialCommPort::~CSerialCommPort() {
  ClosePort();
}

int CSerialCommPort::SetParams(int port, int baud, int parity, int dataBits, int stopBits) {
  m_nPortNumber = port;
  m_nBaudRate = baud;
  m_nParity = parity;
  m_nDataBits = dataBits;
  m_nStopBits = stopBits;
  return 1;
}

int CSerialCommPort::OpenPort() {
  if (m_bPortOpen.load() != 0) {
    ClosePort();
  }
  ResetRings();
  if (!CreateEvents() || !OpenLine() || !StartWatching()) {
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
  m_bLineFailed = false;
  m_strLineFailure.clear();
}

bool CSerialCommPort::CreateEvents() {
  std::string reason;
  if ((m_sendEvent.IsCreated() || m_sendEvent.Create(reason)) &&
      (m_stopEvent.IsCreated() || m_stopEvent.Create(reason))) {
    m_sendEvent.Lower();
    m_stopEvent.Lower();
    return true;
  }
  Warn(kThreadFailed, reason);
  return false;
}

bool CSerialCommPort::OpenLine() {
  std::string reason;
  if (m_opener) {
    m_line = m_opener(m_nPortNumber, reason);
  }
  if (!m_line) {
    Warn(Formatted("Failed to open COM%d", m_nPortNumber), reason);
    return false;
  }
  const LineSettings settings{m_nBaudRate, m_nParity, m_nDataBits, m_nStopBits};
  if (!m_line->Configure(settings, reason)) {
    Warn(kSettingsFailed, reason);
    return false;
  }
  // Whatever the device held from before belongs to nobody's run. Never purged again while
  // open: that would drop bytes of the run itself.
  m_line->Purge();
  return true;
}

bool CSerialCommPort::StartWatching() {
  try {
    m_watchThread = std::thread(&CSerialCommPort::WatchThread, this);
    // Named before OpenPort returns, so debuggers, /proc and the tests can tell it apart.
    ::pthread_setname_np(m_watchThread.native_handle(), kWorkerName);
    return true;
  } catch (const std::system_error& error) {
    Warn(kThreadFailed, error.what());
    return false;
  }
}

int CSerialCommPort::ClosePort() {
  if (m_watchThread.joinable()) {
    m_stopEvent.Raise();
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
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    for (; queued < count && m_nTxCount < kRingCapacity; ++queued) {
      m_pTxRing[m_nTxHead] = bytes[queued];
      m_nTxHead = Advance(m_nTxHead, 1);
      ++m_nTxCount;
    }
  }
  if (queued > 0) {
    m_sendEvent.Raise();
  }
  return queued == count ? 1 : 0;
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
    wasFull = m_nRxCount.fetch_sub(1) == kRingCapacity;
  }
  if (wasFull) {
    // The worker stopped reading the line when the ring filled up; now there is room.
    m_sendEvent.Raise();
  }
  return 1;
}

bool CSerialCommPort::LineFailed() const {
  return m_bLineFailed.load();
}

std::string CSerialCommPort::LineFailure() const {
  std::lock_guard<std::mutex> lock(m_csLock);
  return m_strLineFailure;
}

void CSerialCommPort::Warn(const std::string& text, const std::string& detail) const {
  m_prompts.Message(text, MessageKind::Warning, detail);
}

uint32_t CSerialCommPort::Advance(uint32_t slot, std::size_t by) const {
  return static_cast<uint32_t>((slot + by) % m_nRingSize);
}

void CSerialCommPort::WatchThread() {
  WatchState state;
  short lineEvents = 0;
  while (WaitForWork(state, lineEvents)) {
    ServiceLine(state, lineEvents);
    if (WatchIsOver(state)) {
      return;
    }
  }
}

// Sleeps until the stop event, the send event or the line needs the worker. The stop event is
// looked at first; once seen it stays out of the wait, or its readiness would spin the drain.
bool CSerialCommPort::WaitForWork(WatchState& state, short& lineEvents) {
  const bool lineUsable = !m_bLineFailed.load();
  pollfd waitSet[3] = {
      {state.stopping ? -1 : m_stopEvent.Fd(), POLLIN, 0},
      {m_sendEvent.Fd(), POLLIN, 0},
      {lineUsable ? m_line->Fd() : -1, lineUsable ? LineInterest() : short{0}, 0},
  };
  lineEvents = 0;
  if (::poll(waitSet, 3, WaitTimeout(state)) < 0) {
    return SurvivesPollFailure(state, errno);
  }
  state.pollFailures = 0;
  if ((waitSet[0].revents & POLLIN) != 0) {
    state.stopping = true;
    state.giveUpAt = Clock::now() + kDrainStallLimit;
  }
  if ((waitSet[1].revents & POLLIN) != 0) {
    m_sendEvent.Lower();
  }
  lineEvents = waitSet[2].revents;
  return true;
}

// Reading stops while the receive ring is full: the surplus waits in the driver rather than
// overwrite bytes the programmer has not taken.
short CSerialCommPort::LineInterest() const {
  std::lock_guard<std::mutex> lock(m_csLock);
  short events = 0;
  if (m_nTxCount > 0) {
    events |= POLLOUT;
  }
  if (m_nRxCount.load() < kRingCapacity) {
    events |= POLLIN;
  }
  return events;
}

int CSerialCommPort::WaitTimeout(const WatchState& state) {
  if (!state.stopping) {
    return -1;
  }
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(state.giveUpAt - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, kDrainStallLimit.count()));
}

bool CSerialCommPort::SurvivesPollFailure(WatchState& state, int error) {
  if (error == EINTR) {
    return true;
  }
  // Short of kernel memory: worth one warning and another try. Anything else, or the same
  // again, means the line can no longer be watched.
  const bool transient = error == EAGAIN || error == ENOMEM;
  if (transient && state.pollFailures++ == 0 && !state.stopping) {
    Warn(Formatted("There was a communications error. Error Code is %d, "
                   "It\t\t\t\t\tmay be possible to continue.",
                   error),
         std::strerror(error));
    return true;
  }
  MarkLineFailed(SystemError("the port could not be watched", error));
  return false;
}

void CSerialCommPort::ServiceLine(WatchState& state, short revents) {
  if (revents == 0 || m_bLineFailed.load()) {
    return;
  }
  if ((revents & POLLOUT) != 0 && !WriteQueued(state)) {
    return;
  }
  ssize_t got = 0;
  if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    got = ReadArrived();
  }
  // A hung-up line keeps reporting so; once nothing more can be read from it, it is gone.
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && got <= 0) {
    MarkLineFailed(HangUpReason(revents));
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
  const ssize_t put = m_line->Write(&m_pTxRing[tail], span);
  if (put > 0) {
    std::lock_guard<std::mutex> lock(m_csLock);
    m_nTxTail = Advance(tail, static_cast<std::size_t>(put));
    m_nTxCount -= static_cast<uint32_t>(put);
    state.giveUpAt = Clock::now() + kDrainStallLimit;
    return true;
  }
  if (put < 0 && !WouldBlock(errno)) {
    MarkLineFailed(SystemError("writing to the device failed", errno));
    return false;
  }
  return true;
}

// Returns the bytes taken in, 0 when there was nothing to take or no room, -1 on failure.
ssize_t CSerialCommPort::ReadArrived() {
  uint32_t head = 0;
  uint32_t room = 0;
  {
    std::lock_guard<std::mutex> lock(m_csLock);
    head = m_nRxHead;
    room = kRingCapacity - m_nRxCount.load();
  }
  if (room == 0) {
    return 0;
  }
  const std::size_t span = std::min<std::size_t>(room, m_nRingSize - head);
  const ssize_t got = m_line->Read(&m_pRxRing[head], span);
  if (got > 0) {
    std::lock_guard<std::mutex> lock(m_csLock);
    m_nRxHead = Advance(head, static_cast<std::size_t>(got));
    m_nRxCount += static_cast<uint32_t>(got);
    return got;
  }
  if (got == 0) {
    MarkLineFailed("the device hung up (it was unplugged or its other end was closed)");
    return -1;
  }
  if (WouldBlock(errno)) {
    return 0;
  }
  MarkLineFailed(SystemError("reading from the device failed", errno));
  return -1;
}

void CSerialCommPort::MarkLineFailed(const std::string& reason) {
  std::lock_guard<std::mutex> lock(m_csLock);
  if (!m_bLineFailed.load()) {
    m_strLineFailure = reason;
    m_bLineFailed = true;
  }
}

bool CSerialCommPort::WatchIsOver(const WatchState& state) const {
  if (!state.stopping) {
    return false;
  }
  std::lock_guard<std::mutex> lock(m_csLock);
  return m_nTxCount == 0 || m_bLineFailed.load() || Clock::now() >= state.giveUpAt;
}
