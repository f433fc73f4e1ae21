#pragma once

#include "platform/Result.h"
#include "serial/CFileDescriptor.h"

// A flag one thread raises to wake another out of poll(): readable while raised. Raising it
// twice before the waiter lowers it wakes the waiter once. Raise and Lower may be called from
// any thread; Create before either.
class CWakeEvent {
 public:
  // Fails with the system's reason when no descriptor could be made.
  Result Create();
  bool IsCreated() const { return m_fd.IsValid(); }

  void Raise();
  void Lower();
  int Fd() const { return m_fd.Get(); }

 private:
  CFileDescriptor m_fd;
};
