#include "serial/CWakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/PosixError.h"

Result CWakeEvent::Create() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) {
    return Result::Failed(PosixError("could not make a wake-up event", errno));
  }
  m_fd.Reset(fd);
  return Result::Done();
}

void CWakeEvent::Raise() {
  const uint64_t one = 1;
  // Only fails when the counter is about to overflow, and then it is raised already.
  [[maybe_unused]] const ssize_t written = ::write(m_fd.Get(), &one, sizeof one);
}

void CWakeEvent::Lower() {
  uint64_t count = 0;
  // EAGAIN means it was not raised; that is the state we want.
  [[maybe_unused]] const ssize_t taken = ::read(m_fd.Get(), &count, sizeof count);
}
