#include "serial/CMemoryLine.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

std::unique_ptr<CMemoryLine> CMemoryLine::Create(std::string& reason) {
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    reason = std::string("could not make a socket pair: ") + std::strerror(errno);
    return nullptr;
  }
  CFileDescriptor own(ends[0]);
  CFileDescriptor peer(ends[1]);
  if (::fcntl(own.Get(), F_SETFL, O_NONBLOCK) != 0) {
    reason = std::string("could not make the line non-blocking: ") + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<CMemoryLine>(new CMemoryLine(std::move(own), std::move(peer)));
}

SerialLineOpener CMemoryLine::OpenerHanding(std::vector<std::unique_ptr<CMemoryLine>> lines) {
  // A std::function must be copyable, so the prepared lines live behind a shared pointer.
  auto queue = std::make_shared<std::deque<std::unique_ptr<CMemoryLine>>>();
  for (std::unique_ptr<CMemoryLine>& line : lines) {
    queue->push_back(std::move(line));
  }
  return [queue](int portNumber, std::string& reason) -> std::unique_ptr<ISerialLine> {
    if (queue->empty()) {
      reason = "no line is prepared for COM" + std::to_string(portNumber);
      return nullptr;
    }
    std::unique_ptr<ISerialLine> line = std::move(queue->front());
    queue->pop_front();
    return line;
  };
}

CMemoryLine::CMemoryLine(CFileDescriptor own, CFileDescriptor peer)
    : m_fd(std::move(own)), m_peer(std::move(peer)) {}

CFileDescriptor CMemoryLine::TakePeer() {
  return std::move(m_peer);
}

void CMemoryLine::FailConfigure(std::string reason) {
  m_strConfigureFailure = std::move(reason);
}

bool CMemoryLine::LimitSendBuffer(int bytes) {
  return ::setsockopt(m_fd.Get(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

bool CMemoryLine::Configure(const LineSettings& settings, std::string& reason) {
  ++m_nConfigureCalls;
  if (!m_strConfigureFailure.empty()) {
    reason = m_strConfigureFailure;
    return false;
  }
  m_settings = settings;
  return true;
}

// Only what has arrived can be discarded; what this end has sent is already the peer's.
void CMemoryLine::Purge() {
  ++m_nPurgeCalls;
  std::array<uint8_t, 4096> sink{};
  while (::read(m_fd.Get(), sink.data(), sink.size()) > 0) {
  }
}

ssize_t CMemoryLine::Read(uint8_t* buffer, std::size_t size) {
  return ::read(m_fd.Get(), buffer, size);
}

ssize_t CMemoryLine::Write(const uint8_t* buffer, std::size_t size) {
  return ::send(m_fd.Get(), buffer, size, MSG_NOSIGNAL);
}
