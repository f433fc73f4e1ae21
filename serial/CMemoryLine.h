#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial/CFileDescriptor.h"
#include "serial/ISerialLine.h"

// A line for tests: one end of a connected pair of stream sockets. The test takes the other end
// (TakePeer) and plays the target on it. Configure records what it was given and succeeds
// unless a failure was asked for.
class CMemoryLine : public ISerialLine {
 public:
  // nullptr with the reason when the system has no sockets to give.
  static std::unique_ptr<CMemoryLine> Create(std::string& reason);

  // Hands out the prepared lines in order, one per open; once they are used up, opens fail.
  static SerialLineOpener OpenerHanding(std::vector<std::unique_ptr<CMemoryLine>> lines);

  // The target's end; the caller owns it from now on.
  CFileDescriptor TakePeer();

  // Makes every later Configure fail with reason.
  void FailConfigure(std::string reason);

  // Bounds the bytes in flight towards the peer (the system rounds it up to its minimum), so a
  // peer that does not read stops the line quickly.
  bool LimitSendBuffer(int bytes);

  // What the port asked of the line. The port calls Configure and Purge only while it opens,
  // on the caller's thread, so these are safe to read from that thread at any time.
  const LineSettings& ConfiguredSettings() const { return m_settings; }
  int ConfigureCalls() const { return m_nConfigureCalls; }
  int PurgeCalls() const { return m_nPurgeCalls; }

  bool Configure(const LineSettings& settings, std::string& reason) override;
  void Purge() override;
  int Fd() const override { return m_fd.Get(); }
  ssize_t Read(uint8_t* buffer, std::size_t size) override;
  ssize_t Write(const uint8_t* buffer, std::size_t size) override;

 private:
  CMemoryLine(CFileDescriptor own, CFileDescriptor peer);

  CFileDescriptor m_fd;
  CFileDescriptor m_peer;
  LineSettings m_settings;
  std::string m_strConfigureFailure;
  int m_nConfigureCalls = 0;
  int m_nPurgeCalls = 0;
};
