/*
 * Plays the target over an in-memory line with waits that poll against a deadline, so a host that
 * stays silent or open fails the test instead of hanging it.
 */
#include "ScriptedTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kLivenessLimit{10};

}  // namespace

ScriptedTarget::ScriptedTarget(CMemoryLinePeer peer, const CSerialCommPort& port)
    : m_peer(std::move(peer)), m_port(port) {}

void ScriptedTarget::Send(const std::vector<uint8_t>& bytes) {
  // Taken before sending, because the port may receive the bytes at once. It holds only while the
  // host does not read, so no tick may run during the wait.
  const uint32_t expected = m_port.ReceivedCount() + static_cast<uint32_t>(bytes.size());
  ASSERT_TRUE(m_peer.Send(bytes)) << "the host's end is closed";
  const Clock::time_point deadline = Clock::now() + kLivenessLimit;
  while (m_port.ReceivedCount() < expected && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_GE(m_port.ReceivedCount(), expected) << "the port never received what was sent";
}

std::vector<uint8_t> ScriptedTarget::Receive(std::size_t count) {
  std::vector<uint8_t> bytes = m_peer.ReceiveExactly(count, kLivenessLimit);
  EXPECT_EQ(bytes.size(), count) << "the host sent fewer bytes than expected";
  return bytes;
}

std::vector<uint8_t> ScriptedTarget::ReceiveUntilClosed() {
  std::vector<uint8_t> bytes;
  const Clock::time_point deadline = Clock::now() + kLivenessLimit;
  while (Clock::now() < deadline) {
    const std::vector<uint8_t> got = m_peer.Receive(4096, std::chrono::milliseconds(100));
    bytes.insert(bytes.end(), got.begin(), got.end());
    // A quiet 100 ms alone is not the end, and a closed end may still have bytes to deliver, so
    // both conditions are needed.
    if (got.empty() && m_peer.WaitHostClosed(std::chrono::milliseconds(0))) {
      return bytes;
    }
  }
  ADD_FAILURE() << "the host never closed its end";
  return bytes;
}
