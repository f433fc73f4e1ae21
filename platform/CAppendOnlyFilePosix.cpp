#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CAppendOnlyFile.h"
#include "platform/PosixError.h"

struct CAppendOnlyFile::Handle {
  int fd = -1;
  int reader = -1;  // the same file open for reading, to see how it ends; -1 when it cannot be
  ~Handle() {
    for (const int open : {fd, reader}) {
      if (open >= 0) {
        ::close(open);
      }
    }
  }
};

namespace {

// Held for the whole of one append: another program appending to the same file must see
// neither our fragment nor lose its record to our rollback. A file system without locks
// still gets the append.
class AppendLock {
 public:
  explicit AppendLock(int fd) : m_fd(::flock(fd, LOCK_EX) == 0 ? fd : -1) {}
  ~AppendLock() {
    if (m_fd >= 0) {
      ::flock(m_fd, LOCK_UN);
    }
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

 private:
  int m_fd;
};

// Only a regular file can be looked at and cut back; a FIFO or a device takes what it takes.
bool RegularSize(int fd, off_t& size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  size = info.st_size;
  return true;
}

// A file that another writer left without its final newline would glue our record to its
// last line.
bool EndsMidLine(int reader, off_t size) {
  char last = '\n';
  return reader >= 0 && size > 0 && ::pread(reader, &last, 1, size - 1) == 1 && last != '\n';
}

// Opened for reading beside the writing descriptor, since a log may be writable only; kept
// only when it is the very file written.
int ReaderOf(const std::string& path, int fd) {
  struct stat written {};
  struct stat read {};
  const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (reader >= 0 && ::fstat(fd, &written) == 0 && ::fstat(reader, &read) == 0 &&
      written.st_dev == read.st_dev && written.st_ino == read.st_ino) {
    return reader;
  }
  if (reader >= 0) {
    ::close(reader);
  }
  return -1;
}

std::string OpenFailure(const std::string& path, int error) {
  if (error == ENXIO) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
      return path + ": it is a FIFO that no program is reading";
    }
  }
  return PosixError(path, error);
}

// A part of a record is no record: the file goes back to what it held before.
void TakeBack(int fd, off_t size, std::string& reason) {
  if (::ftruncate(fd, size) != 0) {
    reason += "; the part written could not be taken back (" + PosixError("", errno) + ")";
  }
}

}  // namespace

CAppendOnlyFile::CAppendOnlyFile() = default;
CAppendOnlyFile::~CAppendOnlyFile() = default;

// Without O_NONBLOCK, opening a FIFO that nobody reads would wait for a reader for ever.
bool CAppendOnlyFile::Open(const std::string& path, std::string& reason) {
  auto handle = std::make_unique<Handle>();
  handle->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  if (handle->fd < 0) {
    reason = OpenFailure(path, errno);
    return false;
  }
  off_t size = 0;
  if (RegularSize(handle->fd, size)) {
    handle->reader = ReaderOf(path, handle->fd);
  }
  m_handle = std::move(handle);
  return true;
}

bool CAppendOnlyFile::Append(const std::string& text, std::string& reason) {
  if (!m_handle) {
    reason = "the file is not open";
    return false;
  }
  const AppendLock lock(m_handle->fd);
  off_t before = 0;
  const bool regular = RegularSize(m_handle->fd, before);
  std::string record;
  if (regular && EndsMidLine(m_handle->reader, before)) {
    record += '\n';
  }
  record += text;
  const ssize_t written = ::write(m_handle->fd, record.data(), record.size());
  if (written == static_cast<ssize_t>(record.size())) {
    return true;
  }
  reason = written < 0 ? PosixError("", errno) : "only part of the record was written";
  if (regular && written > 0) {
    TakeBack(m_handle->fd, before, reason);
  }
  return false;
}
