#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/CFileDescriptor.h"
#include "serial/CSerialCommPort.h"

// The target's end of an in-memory line, played by the test thread between two ticks. Every
// wait is bounded and only there for liveness; a wait that runs out fails the test.
class ScriptedTarget {
 public:
  ScriptedTarget(CFileDescriptor peer, const CSerialCommPort& port);
  virtual ~ScriptedTarget() = default;

  // Writes bytes to the host and returns once the port holds all of them, so that the next
  // tick sees exactly what the test meant it to see.
  void Send(const std::vector<uint8_t>& bytes);

  // Exactly count bytes that the host sent.
  std::vector<uint8_t> Receive(std::size_t count);

  // Everything the host sends until its end is closed.
  std::vector<uint8_t> ReceiveUntilClosed();

 private:
  CFileDescriptor m_peer;
  const CSerialCommPort& m_port;
};
