#include "ScriptedTarget.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kLivenessLimit{10};

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ScriptedTarget::ScriptedTarget(CFileDescriptor peer, const CSerialCommPort& port)
    : m_peer(std::move(peer)), m_port(port) {}

void ScriptedTarget::Send(const std::vector<uint8_t>& bytes) {
  const uint32_t expected = m_port.ReceivedCount() + static_cast<uint32_t>(bytes.size());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(m_peer.Get(), bytes.data() + written, bytes.size() - written);
    ASSERT_GT(n, 0) << "the host's end refused what the target sent";
    written += static_cast<std::size_t>(n);
  }
  const Clock::time_point deadline = Clock::now() + kLivenessLimit;
  while (m_port.ReceivedCount() < expected && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_GE(m_port.ReceivedCount(), expected) << "the port never received what was sent";
}

std::vector<uint8_t> ScriptedTarget::Receive(std::size_t count) {
  std::vector<uint8_t> bytes(count);
  std::size_t got = 0;
  const Clock::time_point deadline = Clock::now() + kLivenessLimit;
  while (got < count) {
    pollfd wait{m_peer.Get(), POLLIN, 0};
    if (::poll(&wait, 1, MillisecondsLeft(deadline)) <= 0) {
      break;
    }
    const ssize_t n = ::read(m_peer.Get(), bytes.data() + got, count - got);
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(got, count) << "the host sent fewer bytes than expected";
  bytes.resize(got);
  return bytes;
}

std::vector<uint8_t> ScriptedTarget::ReceiveUntilClosed() {
  std::vector<uint8_t> bytes;
  const Clock::time_point deadline = Clock::now() + kLivenessLimit;
  for (;;) {
    pollfd wait{m_peer.Get(), POLLIN, 0};
    if (::poll(&wait, 1, MillisecondsLeft(deadline)) <= 0) {
      ADD_FAILURE() << "the host never closed its end";
      return bytes;
    }
    uint8_t chunk[256];
    const ssize_t n = ::read(m_peer.Get(), chunk, sizeof chunk);
    if (n <= 0) {
      return bytes;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}
