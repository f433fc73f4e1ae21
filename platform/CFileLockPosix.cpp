/*
 * Takes an exclusive flock on a file opened for that purpose and ties it to the descriptor's
 * lifetime, so destroying the object releases it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CFileLock.h"
#include "platform/PosixError.h"

struct CFileLock::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) {
      ::close(fd);  // lets the lock go
    }
  }
};

CFileLock::CFileLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
CFileLock::~CFileLock() = default;

std::unique_ptr<CFileLock> CFileLock::Acquire(const std::string& path, std::string& reason) {
  auto handle = std::make_unique<Handle>();
  handle->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (handle->fd < 0) {
    reason = PosixError(path, errno);
    return nullptr;
  }
  int locked = -1;
  // A signal caught while waiting ends flock with EINTR, which is no refusal, so the wait starts
  // again.
  do {
    locked = ::flock(handle->fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    reason = PosixError(path, errno);
    return nullptr;
  }
  // std::make_unique cannot reach the private constructor.
  return std::unique_ptr<CFileLock>(new CFileLock(std::move(handle)));
}
