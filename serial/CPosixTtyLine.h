#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <string>

#include "serial/CFileDescriptor.h"
#include "serial/ISerialLine.h"

// A serial device (or pseudo-terminal) under /dev, held for exclusive use from Open until the
// object is destroyed.
class CPosixTtyLine : public ISerialLine {
 public:
  // nullptr with the reason in words (no such device, permission, in use) on failure.
  static std::unique_ptr<CPosixTtyLine> Open(const std::string& path, std::string& reason);

  // Opens the device that pathOfPort names for COMn; an empty name means none is mapped.
  static SerialLineOpener OpenerFor(std::function<std::string(int)> pathOfPort);

  ~CPosixTtyLine() override;

  bool Configure(const LineSettings& settings, std::string& reason) override;
  void Purge() override;
  int Fd() const override { return m_fd.Get(); }
  ssize_t Read(uint8_t* buffer, std::size_t size) override;
  ssize_t Write(const uint8_t* buffer, std::size_t size) override;

 private:
  CPosixTtyLine(CFileDescriptor fd, std::string path);

  bool BuildTermios(const LineSettings& settings, termios& tio, std::string& reason) const;
  bool Took(const termios& wanted, std::string& reason) const;
  bool DropModemLines(std::string& reason) const;

  CFileDescriptor m_fd;
  std::string m_strPath;
};
