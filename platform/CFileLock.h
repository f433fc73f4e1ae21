#pragma once

#include <memory>
#include <string>

// An exclusive lock that every process on the machine honours, held from Acquire until the
// object goes: flock on POSIX, LockFileEx on Windows; one implementation per platform, chosen
// by the build. The lock file is created when missing and is never written, renamed or
// removed, so the lock stays on one file while the data it guards beside it is replaced by a
// rename. The system lets the lock go when the process ends, however it ends.
class CFileLock {
 public:
  ~CFileLock();
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;

  // Waits until the lock is held. Nothing, with the system's reason, when the lock file cannot
  // be opened or created.
  static std::unique_ptr<CFileLock> Acquire(const std::string& path, std::string& reason);

 private:
  struct Handle;
  explicit CFileLock(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> m_handle;
};
