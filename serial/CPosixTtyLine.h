#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <string>

#include "serial/CFileDescriptor.h"
#include "serial/CWakeEvent.h"
#include "serial/ISerialLine.h"

// A serial device (or pseudo-terminal) under /dev, held for exclusive use from Open until the
// object is destroyed. The worker waits in poll() on the device and two eventfds, one per
// signal.
class CPosixTtyLine : public ISerialLine {
 public:
  // nullptr with the reason in words (no such device, permission, in use) on failure.
  static std::unique_ptr<CPosixTtyLine> Open(const std::string& path, std::string& reason);

  // Opens the device that pathOfPort names for COMn; an empty name means none is mapped.
  static SerialLineOpener OpenerFor(std::function<std::string(int)> pathOfPort);

  ~CPosixTtyLine() override;

  bool Configure(const LineSettings& settings, std::string& reason) override;
  std::string ConfigureNote() const override { return m_strConfigureNote; }
  void Purge() override;
  std::chrono::milliseconds DeliveryLatency() const override;
  void Raise(LineSignal signal) override;
  LineWaitResult Wait(const LineInterest& interest,
                      std::optional<std::chrono::milliseconds> timeout) override;
  LineIo Read(uint8_t* buffer, std::size_t size) override;
  LineIo Write(const uint8_t* buffer, std::size_t size) override;

 private:
  CPosixTtyLine(CFileDescriptor fd, std::string path);
  bool CreateSignals(std::string& reason);
  CWakeEvent& SignalEvent(LineSignal signal);
  LineIo Outcome(ssize_t moved, const char* what) const;

  bool BuildTermios(const LineSettings& settings, termios& tio, std::string& reason) const;
  bool Took(const termios& wanted, std::string& reason) const;
  bool DropModemLines(std::string& reason) const;
  void AskForLowLatency();
  void WakeForBytes(std::size_t count);

  CFileDescriptor m_fd;
  std::string m_strPath;
  std::string m_strConfigureNote;
  termios m_applied{};  // the settings in force, as Configure applied them (VMIN 1) and since
  CWakeEvent m_stop;
  CWakeEvent m_send;
};
