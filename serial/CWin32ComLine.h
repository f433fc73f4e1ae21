#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/ISerialLine.h"

// A Windows communications port (\\.\COMn) opened for overlapped I/O and held for exclusive use
// until the object is destroyed, which gives the port back with the settings and time-outs
// Open found on it. The worker waits in WaitForMultipleObjects on two events of its own (stop,
// send) and on the events of the reads and writes in flight.
//
// Bytes arriving are noticed by a one-byte read kept pending: it completes with the first byte,
// and what the driver holds besides is then read at once. Comm events (WaitCommEvent with
// EV_RXCHAR) would do the same on Windows, but Wine's serial layer on a pseudo-terminal ends
// every such wait at once with ERROR_OPERATION_ABORTED (it asks for modem lines a
// pseudo-terminal lacks), and the pending read works on both. A read in flight is not ended
// when a pseudo-terminal's other end closes under Wine; ClearCommError then fails, so a wait
// that listens to the device looks at it every kProbeInterval.
//
// Either way the first byte of a burst is all a wait can be woken by, and waking for each byte
// of an echo costs a round trip through wineserver under Wine every quarter millisecond. So
// when the worker wants more bytes than the driver holds, the wait sleeps on its two signals
// (and the write in flight, when more waits to be written) for as long as the missing bytes
// take on the line, at most kMostHeldBack of them (which any driver's queue holds), then
// reports what has come: a count that never comes costs only that time, and nothing received
// is kept from the worker longer. Read time-outs could not do this: the bytes a read in flight
// has taken are out of reach until it ends.
class CWin32ComLine : public ISerialLine {
 public:
  // name is "COMn" or "\\.\COMn" (any case), n from 1 to 255. nullptr with the reason in words
  // (no such port, in use, not a serial port) on failure.
  static std::unique_ptr<CWin32ComLine> Open(const std::string& name, std::string& reason);

  // Opens the port that pathOfPort names for COMn; an empty name means none stands for it.
  static SerialLineOpener OpenerFor(std::function<std::string(int)> pathOfPort);

  // "\\.\COMn" for a name Open takes (which also reaches COM10 and above), else "".
  static std::string DeviceName(const std::string& name);

  // Why name is no name Open takes, in words.
  static std::string NotAPortReason(const std::string& name);

  ~CWin32ComLine() override;

  Result Configure(const LineSettings& settings) override;
  void Purge() override;
  std::chrono::milliseconds DeliveryLatency() const override;
  void Raise(LineSignal signal) override;
  LineWaitResult Wait(const LineInterest& interest,
                      std::optional<std::chrono::milliseconds> timeout) override;
  LineIo Read(uint8_t* buffer, std::size_t size) override;
  LineIo Write(const uint8_t* buffer, std::size_t size) override;

  // How often an otherwise idle wait checks that the device is still there.
  static constexpr std::chrono::milliseconds kProbeInterval{50};

  // The most bytes a wait lets the driver gather before it reports them.
  static constexpr std::size_t kMostHeldBack = 512;

 private:
  struct HandleCloser {
    void operator()(HANDLE handle) const;
  };
  using Handle = std::unique_ptr<void, HandleCloser>;

  // The one-byte read that waits for the next byte.
  enum class ReadAhead { Idle, Pending, Holding };

  // The port's settings as Open found them.
  struct Found {
    DCB state{};
    COMMTIMEOUTS timeouts{};
  };

  CWin32ComLine(Handle port, std::string name, const Found& found);
  Result CreateEvents();
  using Clock = std::chrono::steady_clock;

  void StartReadAhead(LineWaitResult& result);
  DWORD FillWaitSet(bool reading, bool writing, HANDLE (&waitSet)[4]) const;
  static DWORD Slice(bool readyNow, bool watching,
                     const std::optional<Clock::time_point>& deadline);
  void AwaitRest(std::size_t wanted, bool writing, const std::optional<Clock::time_point>& deadline,
                 LineWaitResult& result);
  bool ReadAheadDone();
  bool WriteDone();
  bool IsAlive(std::string& reason) const;
  LineIo HarvestReadAhead();
  LineIo ReadQueued(uint8_t* buffer, std::size_t size);
  LineIo HarvestWrite();
  LineIo Lost(DWORD error, const char* doing) const;
  void Finish(OVERLAPPED& overlapped, HANDLE done, DWORD patienceMs);

  Handle m_port;
  std::string m_strName;  // "COMn", for reasons
  Found m_found;          // put back when the line goes
  Handle m_stop;          // auto-reset: a wait that sees it lowers it
  Handle m_send;
  Handle m_readDone;  // manual-reset, the events of the overlapped read and write
  Handle m_writeDone;
  OVERLAPPED m_readOverlapped{};
  OVERLAPPED m_writeOverlapped{};
  ReadAhead m_readAhead = ReadAhead::Idle;
  uint8_t m_readByte = 0;
  bool m_bWritePending = false;
  std::chrono::microseconds m_byteTime{260};  // one byte on the line at the settings in force
  std::vector<uint8_t> m_writeBuffer;         // what the write in flight sends; it owns the bytes
};
