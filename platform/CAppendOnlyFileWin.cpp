#include <windows.h>

#include "platform/CAppendOnlyFile.h"
#include "platform/Paths.h"
#include "platform/SystemErrorText.h"

struct CAppendOnlyFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
    }
  }
};

CAppendOnlyFile::CAppendOnlyFile() = default;
CAppendOnlyFile::~CAppendOnlyFile() = default;

// FILE_APPEND_DATA alone makes every write land at the end of the file, as O_APPEND does.
bool CAppendOnlyFile::Open(const std::string& path, std::string& reason) {
  auto handle = std::make_unique<Handle>();
  handle->file = ::CreateFileW(paths::FromUtf8(path).c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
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
  DWORD written = 0;
  if (!::WriteFile(m_handle->file, text.data(), static_cast<DWORD>(text.size()), &written,
                   nullptr)) {
    reason = SystemErrorText(::GetLastError());
    return false;
  }
  if (written != text.size()) {
    reason = "only part of the record was written";
    return false;
  }
  return true;
}
