#pragma once

#include <string>

#include "serial/CFileDescriptor.h"

// A flag one thread raises to wake another out of poll(): readable while raised. Raising it
// twice before the waiter lowers it wakes the waiter once. Raise and Lower may be called from
// any thread; Create before either.
class CWakeEvent {
 public:
  // false with the system's reason when no descriptor could be made.
  bool Create(std::string& reason);
  bool IsCreated() const { return m_fd.IsValid(); }

  void Raise();
  void Lower();
  int Fd() const { return m_fd.Get(); }

 private:
  CFileDescriptor m_fd;
};
