#include "serial/CFileDescriptor.h"

#include <unistd.h>

#include <utility>

CFileDescriptor::~CFileDescriptor() {
  Reset();
}

CFileDescriptor::CFileDescriptor(CFileDescriptor&& other) noexcept
    : m_nFd(std::exchange(other.m_nFd, -1)) {}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept {
  if (this != &other) {
    Reset(std::exchange(other.m_nFd, -1));
  }
  return *this;
}

void CFileDescriptor::Reset(int fd) {
  if (m_nFd >= 0) {
    // On Linux the descriptor is released even when close reports an error, so there is
    // nothing to retry.
    ::close(m_nFd);
  }
  m_nFd = fd;
}
