#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/CMemoryLine.h"
#include "serial/CSerialCommPort.h"

// The target's end of an in-memory line, played by the test thread between two ticks. Every
// wait is bounded and only there for liveness; a wait that runs out fails the test.
class ScriptedTarget {
 public:
  ScriptedTarget(CMemoryLinePeer peer, const CSerialCommPort& port);
  virtual ~ScriptedTarget() = default;

  // Writes bytes to the host and returns once the port holds all of them, so that the next
  // tick sees exactly what the test meant it to see.
  void Send(const std::vector<uint8_t>& bytes);

  // Hands bytes to the line and returns at once, whether or not the port has taken them.
  void SendWithoutWaiting(const std::vector<uint8_t>& bytes) { m_peer.Send(bytes); }

  // Exactly count bytes that the host sent.
  std::vector<uint8_t> Receive(std::size_t count);

  // Everything the host sends until its end is closed.
  std::vector<uint8_t> ReceiveUntilClosed();

  // The board goes away, as an unplugged adapter does.
  void HangUp() { m_peer.Close(); }

 private:
  CMemoryLinePeer m_peer;
  const CSerialCommPort& m_port;
};
