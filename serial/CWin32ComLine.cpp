#include "serial/CWin32ComLine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "platform/SystemErrorText.h"
#include "serial/ComPorts.h"
#include "serial/UsbLatency.h"

namespace {

using Clock = std::chrono::steady_clock;

// One write in flight at a time; at 38400 baud this many bytes take about 270 ms, which bounds
// how long closing waits for the last of them.
constexpr std::size_t kWriteChunk = 1024;

// How long closing lets a write in flight finish before it is cancelled.
constexpr DWORD kCloseDrainMs = 1000;

// Bytes the driver reported are read at once; the bound only guards against a driver whose
// count was wrong.
constexpr DWORD kQueuedReadMs = 1000;

std::string NoSuchPort(const std::string& name) {
  std::string reason = "there is no port ";
  reason.append(name).append(" on this computer");
  return reason;
}

std::string WithSystemText(const std::string& name, DWORD error) {
  std::string reason = name;
  reason.append(": ").append(SystemErrorText(error));
  return reason;
}

// A port is an exclusive device: while another program holds it, Windows refuses every open of
// it, even one that asks for no access at all, which the port's permissions alone never refuse.
bool HeldByAnotherProgram(const std::string& device) {
  const HANDLE probe = ::CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return false;
  }
  return ::GetLastError() == ERROR_ACCESS_DENIED;
}

std::string OpenFailureReason(const std::string& device, const std::string& name, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return NoSuchPort(name);
    case ERROR_SHARING_VIOLATION:
      return name + " is in use by another program";
    case ERROR_ACCESS_DENIED:
      return HeldByAnotherProgram(device)
                 ? name + " is in use by another program"
                 : WithSystemText(name, error) + " (this account may not open the port)";
    default:
      return WithSystemText(name, error);
  }
}

// What an open handle that takes no serial request is. A name the system still lists whose
// device has gone (an adapter unplugged; under Wine a port whose device is missing) opens as a
// device of no known type that fails every request.
std::string NotSerialReason(HANDLE port, const std::string& name, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
      return NoSuchPort(name);
    case ERROR_INVALID_FUNCTION:
      return ::GetFileType(port) == FILE_TYPE_UNKNOWN ? NoSuchPort(name) + " (its device is gone)"
                                                      : name + " is not a serial port";
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_SUPPORTED:
      return name + " is not a serial port";
    default:
      return WithSystemText(name, error);
  }
}

// What a failed read, write or status query means for the run: these say the device went away
// (a USB adapter pulled out, the other end of a pseudo-terminal closed under Wine).
bool IsGone(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_BROKEN_PIPE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_OPERATION_ABORTED:
      return true;
    default:
      return false;
  }
}

// Parity numbers as the port keeps them: 0 none, 1 odd, 2 even, 3 mark, 4 space.
char ParityLetter(int parity) {
  constexpr const char* kLetters = "NOEMS";
  return parity >= 0 && parity <= 4 ? kLetters[parity] : '\0';
}

Result ModeString(const LineSettings& settings, std::string& mode) {
  const char parity = ParityLetter(settings.parity);
  if (parity == '\0' || settings.dataBits < 5 || settings.dataBits > 8 ||
      (settings.stopBits != 1 && settings.stopBits != 2) || settings.baud <= 0) {
    return Result::Failed("the data bits, parity or stop bits are not supported");
  }
  char text[100];
  std::snprintf(text, sizeof text, "baud=%d parity=%c data=%d stop=%d", settings.baud, parity,
                settings.dataBits, settings.stopBits);
  mode = text;
  return Result::Done();
}

// Raw bytes both ways: no flow control of any kind, DTR and RTS held off, and a line error
// does not stop reads and writes until it is cleared.
void MakeRaw(DCB& dcb) {
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
}

DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 60000));
}

bool IsSignalled(HANDLE event) {
  return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace

void CWin32ComLine::HandleCloser::operator()(HANDLE handle) const {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
}

std::string CWin32ComLine::DeviceName(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::string local = "\\\\.\\";
  if (upper.compare(0, local.size(), local) == 0) {
    upper.erase(0, local.size());
  }
  if (upper.size() < 4 || upper.size() > 6 || upper.compare(0, 3, "COM") != 0 || upper[3] == '0' ||
      !std::all_of(upper.begin() + 3, upper.end(),
                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return "";
  }
  const int number = std::stoi(upper.substr(3));
  return number <= com_ports::Last() ? local + upper : "";
}

std::string CWin32ComLine::NotAPortReason(const std::string& name) {
  std::string reason = name;
  reason += " is not a COM port (COM1 to COM255, or \\\\.\\COMn)";
  return reason;
}

std::unique_ptr<CWin32ComLine> CWin32ComLine::Open(const std::string& name, std::string& reason) {
  const std::string device = DeviceName(name);
  if (device.empty()) {
    reason = NotAPortReason(name);
    return nullptr;
  }
  const std::string shown = device.substr(4);
  // No sharing: Windows itself refuses every other open while we hold the port.
  Handle port(::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr));
  if (port.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    reason = OpenFailureReason(device, shown, error);
    return nullptr;
  }
  // Only a serial port has these; they are what the line gives back.
  Found found;
  found.state.DCBlength = sizeof found.state;
  if (!::GetCommState(port.get(), &found.state) ||
      !::GetCommTimeouts(port.get(), &found.timeouts)) {
    reason = NotSerialReason(port.get(), shown, ::GetLastError());
    return nullptr;
  }
  std::unique_ptr<CWin32ComLine> line(new CWin32ComLine(std::move(port), shown, found));
  const Result events = line->CreateEvents();
  if (!events.Ok()) {
    reason = events.Reason();
    return nullptr;
  }
  return line;
}

SerialLineOpener CWin32ComLine::OpenerFor(std::function<std::string(int)> pathOfPort) {
  return [pathOfPort = std::move(pathOfPort)](int portNumber,
                                              std::string& reason) -> std::unique_ptr<ISerialLine> {
    const std::string name = pathOfPort(portNumber);
    if (name.empty()) {
      reason = "COM" + std::to_string(portNumber) + " is not a port number from 1 to " +
               std::to_string(com_ports::Last());
      return nullptr;
    }
    return Open(name, reason);
  };
}

CWin32ComLine::CWin32ComLine(Handle port, std::string name, const Found& found)
    : m_port(std::move(port)), m_strName(std::move(name)), m_found(found) {}

Result CWin32ComLine::CreateEvents() {
  m_stop.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
  m_send.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
  m_readDone.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  m_writeDone.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!m_stop || !m_send || !m_readDone || !m_writeDone) {
    return Result::Failed("the port's events could not be created: " +
                          SystemErrorText(::GetLastError()));
  }
  m_readOverlapped.hEvent = m_readDone.get();
  m_writeOverlapped.hEvent = m_writeDone.get();
  return Result::Done();
}

// Whatever is in flight must be over before its buffer and OVERLAPPED go: a write is given a
// moment to finish, the waiting read is cancelled. Then the port gets back the settings and
// time-outs Open found, which the next program that opens it relies on; a port that has gone
// refuses them at once.
CWin32ComLine::~CWin32ComLine() {
  if (m_bWritePending) {
    Finish(m_writeOverlapped, m_writeDone.get(), kCloseDrainMs);
  }
  if (m_readAhead == ReadAhead::Pending) {
    Finish(m_readOverlapped, m_readDone.get(), 0);
  }
  ::SetCommState(m_port.get(), &m_found.state);
  ::SetCommTimeouts(m_port.get(), &m_found.timeouts);
}

void CWin32ComLine::Finish(OVERLAPPED& overlapped, HANDLE done, DWORD patienceMs) {
  if (::WaitForSingleObject(done, patienceMs) != WAIT_OBJECT_0) {
    ::CancelIoEx(m_port.get(), &overlapped);
  }
  DWORD moved = 0;
  ::GetOverlappedResult(m_port.get(), &overlapped, &moved, TRUE);
}

Result CWin32ComLine::Configure(const LineSettings& settings) {
  std::string mode;
  if (Result built = ModeString(settings, mode); !built.Ok()) {
    return built;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(m_port.get(), &dcb) || !::BuildCommDCBA(mode.c_str(), &dcb)) {
    return Result::Failed(m_strName + ": the line settings \"" + mode +
                          "\" were refused: " + SystemErrorText(::GetLastError()));
  }
  MakeRaw(dcb);
  if (!::SetCommState(m_port.get(), &dcb)) {
    return Result::Failed(m_strName + ": " + SystemErrorText(::GetLastError()));
  }
  // SetCommState may keep what the driver can do of the request; a rate or framing it could not
  // take would talk garbage without a word.
  DCB now{};
  now.DCBlength = sizeof now;
  if (!::GetCommState(m_port.get(), &now) || now.BaudRate != dcb.BaudRate ||
      now.ByteSize != dcb.ByteSize || now.Parity != dcb.Parity || now.StopBits != dcb.StopBits) {
    return Result::Failed(m_strName + ": the device did not take the line settings");
  }
  const int bits = 1 + settings.dataBits + (settings.parity != 0 ? 1 : 0) + settings.stopBits;
  m_byteTime = std::chrono::microseconds(1000000LL * bits / settings.baud);
  // No time-outs: the waiting read ends with a byte, a write when the driver has taken it all.
  COMMTIMEOUTS none{};
  if (!::SetCommTimeouts(m_port.get(), &none)) {
    return Result::Failed(m_strName + ": " + SystemErrorText(::GetLastError()));
  }
  return Result::Done();
}

void CWin32ComLine::Purge() {
  ::PurgeComm(m_port.get(), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  DWORD errors = 0;
  ::ClearCommError(m_port.get(), &errors, nullptr);
}

// The pending read completes with the byte as the driver has it, so the wait adds nothing (the
// probe every kProbeInterval only looks for a vanished device). Windows shows no adapter's
// latency timer (only the adapter's own driver settings change it), so every port is taken for a
// USB adapter at the common setting; on a built-in port that only spaces the sync knocks more.
std::chrono::milliseconds CWin32ComLine::DeliveryLatency() const {
  return usb_latency::OfAdapter();
}

void CWin32ComLine::Raise(LineSignal signal) {
  ::SetEvent(signal == LineSignal::Stop ? m_stop.get() : m_send.get());
}

bool CWin32ComLine::IsAlive(std::string& reason) const {
  DWORD errors = 0;
  COMSTAT status{};
  if (::ClearCommError(m_port.get(), &errors, &status)) {
    return true;
  }
  reason = Lost(::GetLastError(), "watching").reason;
  return false;
}

void CWin32ComLine::StartReadAhead(LineWaitResult& result) {
  DWORD got = 0;
  if (::ReadFile(m_port.get(), &m_readByte, 1, &got, &m_readOverlapped)) {
    m_readAhead = got == 1 ? ReadAhead::Holding : ReadAhead::Idle;
    result.readable = got == 1;
    return;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_IO_PENDING) {
    m_readAhead = ReadAhead::Pending;
    return;
  }
  result.hungUp = true;
  result.reason = Lost(error, "reading from").reason;
}

bool CWin32ComLine::ReadAheadDone() {
  return m_readAhead == ReadAhead::Holding ||
         (m_readAhead == ReadAhead::Pending && IsSignalled(m_readDone.get()));
}

bool CWin32ComLine::WriteDone() {
  return !m_bWritePending || IsSignalled(m_writeDone.get());
}

LineWaitResult CWin32ComLine::Wait(const LineInterest& interest,
                                   std::optional<std::chrono::milliseconds> timeout) {
  LineWaitResult result;
  const bool reading = interest.line && interest.read;
  const bool writing = interest.line && interest.write;
  if (reading && m_readAhead == ReadAhead::Idle) {
    StartReadAhead(result);
  }
  const bool readyNow = result.readable || result.hungUp || (reading && ReadAheadDone()) ||
                        (writing && !m_bWritePending);
  HANDLE waitSet[4];
  const DWORD count = FillWaitSet(reading, writing, waitSet);
  const std::optional<Clock::time_point> deadline =
      timeout ? std::optional<Clock::time_point>(Clock::now() + *timeout) : std::nullopt;
  DWORD woke = WAIT_TIMEOUT;
  for (;;) {
    woke =
        ::WaitForMultipleObjects(count, waitSet, FALSE, Slice(readyNow, interest.line, deadline));
    if (woke == WAIT_FAILED) {
      const DWORD error = ::GetLastError();
      result.error = static_cast<int>(error);
      result.reason = "the port could not be watched: " + SystemErrorText(error);
      return result;
    }
    if (woke != WAIT_TIMEOUT || readyNow || (deadline && Clock::now() >= *deadline)) {
      break;
    }
    if (interest.line && !IsAlive(result.reason)) {
      result.hungUp = true;
      break;
    }
  }
  // A signal that woke the wait was lowered by it; the other one is lowered by looking.
  result.stop = woke == WAIT_OBJECT_0 || IsSignalled(m_stop.get());
  result.send = woke == WAIT_OBJECT_0 + 1 || IsSignalled(m_send.get());
  result.readable = result.readable || (reading && ReadAheadDone());
  result.writable = writing && WriteDone();
  if (result.readable && !result.writable && interest.readAtLeast > 1) {
    AwaitRest(interest.readAtLeast, writing, deadline, result);
  }
  return result;
}

// The byte the read-ahead holds and what the driver has queued are the bytes there; the rest
// of what the worker wants is given its time on the line, unless a signal, the end of the
// write in flight (when more waits to be written) or the deadline comes first.
void CWin32ComLine::AwaitRest(std::size_t wanted, bool writing,
                              const std::optional<Clock::time_point>& deadline,
                              LineWaitResult& result) {
  DWORD errors = 0;
  COMSTAT status{};
  if (result.stop || result.send || result.hungUp ||
      !::ClearCommError(m_port.get(), &errors, &status)) {
    return;
  }
  const std::size_t there = 1 + status.cbInQue;
  if (there >= wanted) {
    return;
  }
  const std::size_t missing = std::min(wanted - there, kMostHeldBack);
  const auto rest = std::chrono::ceil<std::chrono::milliseconds>(m_byteTime * missing);
  DWORD pause = static_cast<DWORD>(rest.count());
  if (deadline) {
    pause = std::min(pause, MillisecondsUntil(*deadline));
  }
  HANDLE waitSet[3] = {m_stop.get(), m_send.get(), m_writeDone.get()};
  const DWORD woke = ::WaitForMultipleObjects(writing ? 3 : 2, waitSet, FALSE, pause);
  result.stop = woke == WAIT_OBJECT_0;
  result.send = woke == WAIT_OBJECT_0 + 1;
  result.writable = woke == WAIT_OBJECT_0 + 2;
}

// The two signals first: the lowest index that is signalled is the one a wait reports.
DWORD CWin32ComLine::FillWaitSet(bool reading, bool writing, HANDLE (&waitSet)[4]) const {
  DWORD count = 0;
  waitSet[count++] = m_stop.get();
  waitSet[count++] = m_send.get();
  if (reading && m_readAhead == ReadAhead::Pending) {
    waitSet[count++] = m_readDone.get();
  }
  if (writing && m_bWritePending) {
    waitSet[count++] = m_writeDone.get();
  }
  return count;
}

// How long one WaitForMultipleObjects may sleep: not at all when there is something to report
// already, kProbeInterval while the device is listened to, and never past the deadline.
DWORD CWin32ComLine::Slice(bool readyNow, bool watching,
                           const std::optional<Clock::time_point>& deadline) {
  DWORD slice = INFINITE;
  if (readyNow) {
    slice = 0;
  } else if (watching) {
    slice = static_cast<DWORD>(kProbeInterval.count());
  }
  return deadline ? std::min(slice, MillisecondsUntil(*deadline)) : slice;
}

LineIo CWin32ComLine::HarvestReadAhead() {
  LineIo io;
  io.status = LineIo::Status::WouldBlock;
  if (m_readAhead == ReadAhead::Pending) {
    DWORD got = 0;
    if (!::GetOverlappedResult(m_port.get(), &m_readOverlapped, &got, FALSE)) {
      const DWORD error = ::GetLastError();
      // Nothing came; a device that is gone says so here rather than through the read.
      if (error == ERROR_IO_INCOMPLETE) {
        std::string reason;
        if (!IsAlive(reason)) {
          io.status = LineIo::Status::HungUp;
          io.reason = reason;
        }
        return io;
      }
      m_readAhead = ReadAhead::Idle;
      return Lost(error, "reading from");
    }
    m_readAhead = got == 1 ? ReadAhead::Holding : ReadAhead::Idle;
  }
  io.status = LineIo::Status::Done;
  return io;
}

// While the waiting read is in flight nothing else can have arrived: the driver hands bytes to
// a pending read first.
LineIo CWin32ComLine::Read(uint8_t* buffer, std::size_t size) {
  LineIo io = HarvestReadAhead();
  if (io.status != LineIo::Status::Done || size == 0) {
    return io;
  }
  std::size_t count = 0;
  if (m_readAhead == ReadAhead::Holding) {
    buffer[count++] = m_readByte;
    m_readAhead = ReadAhead::Idle;
  }
  const LineIo rest = ReadQueued(buffer + count, size - count);
  if (rest.status == LineIo::Status::Done) {
    count += rest.count;
  } else if (count == 0) {
    return rest;
  }
  io.status = count > 0 ? LineIo::Status::Done : LineIo::Status::WouldBlock;
  io.count = count;
  return io;
}

LineIo CWin32ComLine::ReadQueued(uint8_t* buffer, std::size_t size) {
  LineIo io;
  io.status = LineIo::Status::WouldBlock;
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(m_port.get(), &errors, &status)) {
    return Lost(::GetLastError(), "reading from");
  }
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, status.cbInQue));
  if (want == 0) {
    return io;
  }
  DWORD got = 0;
  if (!::ReadFile(m_port.get(), buffer, want, &got, &m_readOverlapped)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING) {
      return Lost(error, "reading from");
    }
    if (::WaitForSingleObject(m_readDone.get(), kQueuedReadMs) != WAIT_OBJECT_0) {
      ::CancelIoEx(m_port.get(), &m_readOverlapped);
    }
    if (!::GetOverlappedResult(m_port.get(), &m_readOverlapped, &got, TRUE) && got == 0 &&
        ::GetLastError() != ERROR_OPERATION_ABORTED) {
      return Lost(::GetLastError(), "reading from");
    }
  }
  if (got > 0) {
    io.status = LineIo::Status::Done;
    io.count = got;
  }
  return io;
}

LineIo CWin32ComLine::HarvestWrite() {
  LineIo io;
  if (!m_bWritePending) {
    return io;
  }
  DWORD put = 0;
  if (!::GetOverlappedResult(m_port.get(), &m_writeOverlapped, &put, FALSE)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE) {
      io.status = LineIo::Status::WouldBlock;
      return io;
    }
    m_bWritePending = false;
    return Lost(error, "writing to");
  }
  m_bWritePending = false;
  // Without time-outs a write ends only when all of it is out; less means bytes that were
  // counted as sent never left.
  if (put != m_writeBuffer.size()) {
    io.status = LineIo::Status::Failed;
    io.reason = "writing to " + m_strName + " failed: the device took " + std::to_string(put) +
                " of " + std::to_string(m_writeBuffer.size()) + " bytes";
  }
  return io;
}

// Bytes handed to a write in flight count as written, the way a tty's output buffer takes
// them; the next Write waits until that write is over.
LineIo CWin32ComLine::Write(const uint8_t* buffer, std::size_t size) {
  LineIo io = HarvestWrite();
  if (io.status != LineIo::Status::Done || size == 0) {
    return io;
  }
  m_writeBuffer.assign(buffer, buffer + std::min(size, kWriteChunk));
  DWORD put = 0;
  if (!::WriteFile(m_port.get(), m_writeBuffer.data(), static_cast<DWORD>(m_writeBuffer.size()),
                   &put, &m_writeOverlapped)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING) {
      return Lost(error, "writing to");
    }
    m_bWritePending = true;
  }
  io.count = m_writeBuffer.size();
  return io;
}

LineIo CWin32ComLine::Lost(DWORD error, const char* doing) const {
  LineIo io;
  io.status = IsGone(error) ? LineIo::Status::HungUp : LineIo::Status::Failed;
  io.reason =
      std::string(doing) + " " + m_strName + " failed: " + SystemErrorText(error) +
      (io.status == LineIo::Status::HungUp ? " (the device was removed, or its other end closed)"
                                           : "");
  return io;
}
