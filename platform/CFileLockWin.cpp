/*
 * Holds an exclusive lock on a file for as long as a CFileLock object lives: Acquire opens the
 * file, takes the lock and moves the open handle into the object, whose destruction closes it.
 */
#include <windows.h>

#include "platform/CFileLock.h"
#include "platform/Paths.h"
#include "platform/SystemErrorText.h"

struct CFileLock::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);  // lets the lock go
    }
  }
};

CFileLock::CFileLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
CFileLock::~CFileLock() = default;

// The whole file's range, locked for writing: LockFileEx waits for it without a time-out.
std::unique_ptr<CFileLock> CFileLock::Acquire(const std::string& path, std::string& reason) {
  auto handle = std::make_unique<Handle>();
  // Full sharing lets a second process open the file too and wait at the lock instead of failing
  // here. OPEN_ALWAYS creates a missing file.
  handle->file = ::CreateFileW(paths::FromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle->file == INVALID_HANDLE_VALUE) {
    reason = path + ": " + SystemErrorText(::GetLastError());
    return nullptr;
  }
  OVERLAPPED whole{};
  if (!::LockFileEx(handle->file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    reason = path + ": " + SystemErrorText(::GetLastError());
    // Returning destroys handle, which closes the file.
    return nullptr;
  }
  return std::unique_ptr<CFileLock>(new CFileLock(std::move(handle)));
}
