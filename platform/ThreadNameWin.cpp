#include <pthread.h>
#include <windows.h>

#include "platform/ThreadName.h"

namespace {

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Looked up rather than imported: Windows before 10 (1607) has no thread descriptions, and the
// program must still start there.
SetDescription FindSetThreadDescription() {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  return kernel == nullptr ? nullptr
                           : reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
                                 ::GetProcAddress(kernel, "SetThreadDescription")));
}

}  // namespace

// std::thread runs on winpthreads here; its native handle is a pthread_t, whose Win32 thread
// handle winpthreads keeps.
void SetThreadName(std::thread& thread, const std::string& name) {
  static const SetDescription setDescription = FindSetThreadDescription();
  const HANDLE handle = ::pthread_gethandle(thread.native_handle());
  if (setDescription == nullptr || handle == nullptr) {
    return;
  }
  const std::wstring wide(name.begin(), name.end());
  setDescription(handle, wide.c_str());
}
