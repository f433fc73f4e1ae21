#include <windows.h>

#include "platform/CAppendOnlyFile.h"
#include "platform/Paths.h"
#include "platform/SystemErrorText.h"

struct CAppendOnlyFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool canRead = false;  // opened for reading too, to see how the file ends
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
    }
  }
};

namespace {

// An OVERLAPPED at offset; both halves all ones is Windows' "at the end of the file".
OVERLAPPED At(ULONGLONG offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}
constexpr ULONGLONG kEndOfFile = ~ULONGLONG{0};

// Held for the whole of one append: another of our programs appending to the same file must see
// neither our fragment nor lose its record to our rollback. The range locked lies far past any
// end, so readers of the records are never blocked; a file system without locks still gets the
// append.
class AppendLock {
 public:
  explicit AppendLock(HANDLE file) : m_file(file) {
    OVERLAPPED at = At(kLockedByte);
    m_locked = ::LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
  }
  ~AppendLock() {
    if (m_locked) {
      OVERLAPPED at = At(kLockedByte);
      ::UnlockFileEx(m_file, 0, 1, 0, &at);
    }
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

 private:
  static constexpr ULONGLONG kLockedByte = 0x7FFFFFFFFFFFFFFEull;
  HANDLE m_file;
  bool m_locked = false;
};

// Only a file on a disk can be looked at and cut back; a pipe or a device takes what it takes.
bool DiskSize(HANDLE file, ULONGLONG& size) {
  LARGE_INTEGER got{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &got)) {
    return false;
  }
  size = static_cast<ULONGLONG>(got.QuadPart);
  return true;
}

// A file that another writer left without its final newline would glue our record to its last
// line.
bool EndsMidLine(HANDLE file, ULONGLONG size) {
  if (size == 0) {
    return false;
  }
  char last = '\n';
  DWORD got = 0;
  OVERLAPPED at = At(size - 1);
  return ::ReadFile(file, &last, 1, &got, &at) && got == 1 && last != '\n';
}

// A part of a record is no record: the file goes back to what it held before.
void TakeBack(HANDLE file, ULONGLONG size, std::string& reason) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) {
    reason +=
        "; the part written could not be taken back (" + SystemErrorText(::GetLastError()) + ")";
  }
}

HANDLE OpenFor(const std::string& path, DWORD access) {
  return ::CreateFileW(paths::FromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

CAppendOnlyFile::CAppendOnlyFile() = default;
CAppendOnlyFile::~CAppendOnlyFile() = default;

// Reading and writing, to see how the file ends and to take back a record cut short; a log that
// may only be appended to is still appended to (FILE_APPEND_DATA alone puts every write at the
// end, as O_APPEND does).
bool CAppendOnlyFile::Open(const std::string& path, std::string& reason) {
  auto handle = std::make_unique<Handle>();
  handle->file = OpenFor(path, FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA);
  handle->canRead = handle->file != INVALID_HANDLE_VALUE;
  if (!handle->canRead && ::GetLastError() == ERROR_ACCESS_DENIED) {
    handle->file = OpenFor(path, FILE_APPEND_DATA);
  }
  if (handle->file == INVALID_HANDLE_VALUE) {
    reason = path + ": " + SystemErrorText(::GetLastError());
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
  const AppendLock lock(m_handle->file);
  ULONGLONG before = 0;
  const bool disk = m_handle->canRead && DiskSize(m_handle->file, before);
  std::string record;
  if (disk && EndsMidLine(m_handle->file, before)) {
    record += '\n';
  }
  record += text;
  DWORD written = 0;
  OVERLAPPED atEnd = At(kEndOfFile);
  const bool wrote = ::WriteFile(m_handle->file, record.data(), static_cast<DWORD>(record.size()),
                                 &written, &atEnd) != 0;
  if (wrote && written == record.size()) {
    return true;
  }
  reason = wrote ? "only part of the record was written" : SystemErrorText(::GetLastError());
  if (disk && written > 0) {
    TakeBack(m_handle->file, before, reason);
  }
  return false;
}
