/*
 * Runs the board's end of a pseudo-terminal on three non-blocking descriptors: the master that
 * carries the bytes, an inotify watch on the slave's node, and an eventfd that other threads write
 * to. Open makes them, Wait sleeps on them and reports which are ready, and the caller then drains
 * what was reported through SessionEvents, Read or Write. HangUp drops the master and the watch
 * but keeps the eventfd, so Open can follow it on the same object.
 */
#include "sim/CPtyPort.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {
namespace {

void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

std::string Failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A deadline already past becomes zero, since ppoll rejects a negative timeout. 1.5 s left gives 1
// s and 500000000 ns.
timespec Until(CPtyPort::Clock::time_point deadline) {
  auto left = deadline - CPtyPort::Clock::now();
  if (left < CPtyPort::Clock::duration::zero()) {
    left = CPtyPort::Clock::duration::zero();
  }
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

CPtyPort::~CPtyPort() {
  HangUp();
  CloseFd(m_wake);
}

// May be called again after HangUp: the next board in the slot gets a new pseudo-terminal.
bool CPtyPort::Open(std::string& error) {
  m_opens = 0;
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
    error = Failure("cannot create a pseudo-terminal");
    HangUp();
    return false;
  }
  char name[128];
  if (::ptsname_r(m_master, name, sizeof name) != 0) {
    error = Failure("cannot name the pseudo-terminal");
    HangUp();
    return false;
  }
  m_slavePath = name;
  m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_watch < 0 || ::inotify_add_watch(m_watch, name, IN_OPEN | IN_CLOSE) < 0) {
    error = Failure("cannot watch the pseudo-terminal");
    HangUp();
    return false;
  }
  if (m_wake < 0) {
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  if (m_wake < 0) {
    error = Failure("cannot create a wake-up descriptor");
    HangUp();
    return false;
  }
  return true;
}

CPtyPort::Ready CPtyPort::Wait(std::optional<Clock::time_point> deadline, bool wantInput,
                               bool wantOutput) {
  pollfd fds[3] = {{m_wake, POLLIN, 0}, {m_watch, POLLIN, 0}, {m_master, 0, 0}};
  fds[2].events = static_cast<short>((wantInput ? POLLIN : 0) | (wantOutput ? POLLOUT : 0));
  // The master is left out when nothing is asked of it: poll reports POLLHUP even with no events
  // requested, so after the host has closed its end Wait would return at once each time.
  nfds_t count = (m_master >= 0 && (wantInput || wantOutput)) ? 3 : 2;
  timespec timeout{};
  if (deadline) {
    timeout = Until(*deadline);
  }
  Ready ready;
  // A timeout, a signal or an error gives a Ready with every flag false, so the caller has to
  // check its deadline itself.
  if (::ppoll(fds, count, deadline ? &timeout : nullptr, nullptr) <= 0) {
    return ready;
  }
  ready.woken = fds[0].revents != 0;
  if (ready.woken) {
    uint64_t wakes = 0;
    // Reading resets the eventfd counter, so several Wake calls before this point count as one.
    [[maybe_unused]] auto taken = ::read(m_wake, &wakes, sizeof wakes);
  }
  ready.sessions = fds[1].revents != 0;
  ready.input = count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  ready.output = count == 3 && (fds[2].revents & POLLOUT) != 0;
  return ready;
}

std::vector<CPtyPort::SessionEvent> CPtyPort::SessionEvents() {
  std::vector<SessionEvent> events;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    long size = ::read(m_watch, buffer, sizeof buffer);
    if (size <= 0) {
      return events;
    }
    for (long at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // m_opens carries over between calls. Only the step from 0 to 1 begins a session and only
      // the step from 1 to 0 ends it: open, open, close, close gives one Begin and one End.
      if (event->mask & IN_OPEN && m_opens++ == 0) {
        events.push_back(SessionEvent::Begin);
      }
      if (event->mask & IN_CLOSE && m_opens > 0 && --m_opens == 0) {
        events.push_back(SessionEvent::End);
      }
      at += static_cast<long>(sizeof(inotify_event) + event->len);
    }
  }
}

long CPtyPort::Read(unsigned char* buffer, size_t size) {
  return ::read(m_master, buffer, size);
}

long CPtyPort::Write(const unsigned char* bytes, size_t size) {
  return ::write(m_master, bytes, size);
}

bool CPtyPort::HostSettings(termios& settings) const {
  return ::tcgetattr(m_master, &settings) == 0;
}

void CPtyPort::HangUp() {
  CloseFd(m_watch);
  CloseFd(m_master);
}

void CPtyPort::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
}

}  // namespace sim
