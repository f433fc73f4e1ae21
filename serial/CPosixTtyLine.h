#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <string>

#include "serial/CFileDescriptor.h"
#include "serial/CWakeEvent.h"
#include "serial/ISerialLine.h"

// A serial device (or pseudo-terminal) under /dev, held for exclusive use from Open until the
// object is destroyed, which gives the device back with the line settings Open found on it
// (as far as a device that is still there can take them). The worker waits in poll() on the
// device and two eventfds, one per signal.
class CPosixTtyLine : public ISerialLine {
 public:
  // nullptr with the reason in words (no such device, permission, in use) on failure.
  static std::unique_ptr<CPosixTtyLine> Open(const std::string& path, std::string& reason);

  // Opens the device that pathOfPort names for COMn; an empty name means none is mapped.
  static SerialLineOpener OpenerFor(std::function<std::string(int)> pathOfPort);

  ~CPosixTtyLine() override;

  Result Configure(const LineSettings& settings) override;
  std::string ConfigureNote() const override { return m_strConfigureNote; }
  void Purge() override;
  std::chrono::milliseconds DeliveryLatency() const override;
  void Raise(LineSignal signal) override;
  LineWaitResult Wait(const LineInterest& interest,
                      std::optional<std::chrono::milliseconds> timeout) override;
  LineIo Read(uint8_t* buffer, std::size_t size) override;
  LineIo Write(const uint8_t* buffer, std::size_t size) override;

 private:
  CPosixTtyLine(CFileDescriptor fd, std::string path, const termios& found);
  Result CreateSignals();
  CWakeEvent& SignalEvent(LineSignal signal);
  LineIo Outcome(ssize_t moved, const char* what) const;

  Result BuildTermios(const LineSettings& settings, termios& tio) const;
  Result Took(const termios& wanted) const;
  Result DropModemLines() const;
  void AskForLowLatency();
  void RestoreFound();
  void GiveBackLowLatency();
  void WakeForBytes(std::size_t count);

  CFileDescriptor m_fd;
  std::string m_strPath;
  std::string m_strConfigureNote;
  termios m_found{};    // the settings as Open found them, put back when the line goes
  termios m_applied{};  // the settings in force, as Configure applied them (VMIN 1) and since
  bool m_bLowLatencyTurnedOn = false;  // the driver's flag was off until Configure asked for it
  CWakeEvent m_stop;
  CWakeEvent m_send;
};
