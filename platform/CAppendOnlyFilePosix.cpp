#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CAppendOnlyFile.h"
#include "platform/PosixError.h"

struct CAppendOnlyFile::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

CAppendOnlyFile::CAppendOnlyFile() = default;
CAppendOnlyFile::~CAppendOnlyFile() = default;

bool CAppendOnlyFile::Open(const std::string& path, std::string& reason) {
  auto handle = std::make_unique<Handle>();
  handle->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (handle->fd < 0) {
    reason = PosixError(path, errno);
    return false;
  }
  m_handle = std::move(handle);
  return true;
}

bool CAppendOnlyFile::Append(const std::string& text, std::string& reason) {
  if (!m_handle) {
    reason = "the file is not open";
    return false;
  }
  const ssize_t written = ::write(m_handle->fd, text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size())) {
    return true;
  }
  reason = written < 0 ? PosixError("", errno) : "only part of the record was written";
  return false;
}
